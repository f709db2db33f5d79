// The helpers every user of the disk seam shares.
#include "core/disk.h"

#include <gtest/gtest.h>

namespace zlx {
namespace {

TEST(JoinPath, ExactlyOneSeparator) {
  EXPECT_EQ(JoinPath("netmail", "1.msg"), "netmail\\1.msg");
  EXPECT_EQ(JoinPath("netmail\\", "1.msg"), "netmail\\1.msg");
  EXPECT_EQ(JoinPath("netmail/", "1.msg"), "netmail/1.msg");
  EXPECT_EQ(JoinPath("", "1.msg"), "1.msg");
}

}  // namespace
}  // namespace zlx
