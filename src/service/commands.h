// The words of a request: the searches and the other commands a line may
// start with, as the request parser reads them and the log names them back.
#pragma once

#include <string>

#include "netmail/request.h"

namespace zlx {

inline constexpr SearchWord kSearchWords[] = {
    {"PROG", SearchKind::Prog}, {"WHAT", SearchKind::What}, {"KEY", SearchKind::Key}, {"KEYWORD", SearchKind::Keyword}};
// In the order the lines are tested.
inline constexpr CommandWord kCommandWords[] = {
    {"HELP", CommandCode::Help, true},          {"ZONES", CommandCode::Zones, true},
    {"LISTNODES", CommandCode::ListNodes, true}, {"LISTMAGIC", CommandCode::ListMagic, false},
    {"LISTSECTIONS", CommandCode::ListSections, false}, {"REGINFO", CommandCode::RegInfo, true},
    {"REGISTER", CommandCode::Register, false},  {"LISTAKA", CommandCode::ListAka, false}};
// What ParseRequest is given.
inline constexpr RequestWords kRequestWords{kSearchWords, kCommandWords};

// The command line a search or command entry stands for, as it was taken.
std::string SearchText(const SearchEntry& entry);
std::string CommandText(const CommandEntry& entry);

}  // namespace zlx
