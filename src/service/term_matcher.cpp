// The term matcher on Vectorscan: the terms are compiled as one caseless
// literal set, which its literal matcher scans at memory speed.
#include "service/term_matcher.h"

#include <hs/hs.h>

#include <exception>

namespace zlx {

struct TermMatcher::Engine {
  hs_database_t* Database = nullptr;
  hs_scratch_t* Scratch = nullptr;
  ~Engine() {
    if (Scratch) hs_free_scratch(Scratch);
    if (Database) hs_free_database(Database);
  }
};

TermMatcher::TermMatcher(const std::vector<std::string>& terms) : engine_(std::make_unique<Engine>()) {
  std::vector<const char*> expressions;
  std::vector<unsigned> flags, ids;
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].empty()) continue;
    expressions.push_back(terms[i].data());
    lengths.push_back(terms[i].size());
    flags.push_back(HS_FLAG_CASELESS);
    ids.push_back(static_cast<unsigned>(i));
  }
  if (expressions.empty()) {
    ready_ = true;  // nothing to look for
    return;
  }
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK, nullptr,
                           &engine_->Database, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    engine_->Database = nullptr;
    return;
  }
  ready_ = hs_alloc_scratch(engine_->Database, &engine_->Scratch) == HS_SUCCESS;
}

TermMatcher::~TermMatcher() = default;

namespace {

struct ScanContext {
  void* Sink;
  void (*Callback)(void*, unsigned, unsigned long long);
  std::exception_ptr Failure;
};

int OnMatch(unsigned int id, unsigned long long /*from*/, unsigned long long to, unsigned int /*flags*/,
            void* context) {
  auto* c = static_cast<ScanContext*>(context);
  try {
    c->Callback(c->Sink, id, to);
  } catch (...) {
    // Nothing may unwind through the library: the scan stops and the
    // failure is rethrown once it has returned.
    c->Failure = std::current_exception();
    return 1;
  }
  return 0;
}

}  // namespace

void TermMatcher::ScanWith(const char* data, std::size_t size, void* sink, Callback callback) {
  if (!ready_ || !engine_->Database || size == 0) return;
  ScanContext context{sink, callback, nullptr};
  hs_scan(engine_->Database, data, static_cast<unsigned>(size), 0, engine_->Scratch, OnMatch, &context);
  if (context.Failure) std::rethrow_exception(context.Failure);
}

}  // namespace zlx
