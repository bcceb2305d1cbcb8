// The board table, made from the board list. Adding a board: one entry in
// BoardList.def and its declaration in ddt.h.
#include "BoardTable.h"

namespace ddt {

// clang-format off
#define DDT_ROW(id, chip_model, name_rule, ...)              \
  {.dwBoardID = (id),                                        \
   .pfnBuild = &BuildDeviceDescriptionByID_##chip_model,     \
   .pszBuilder = "BuildDeviceDescriptionByID_" #chip_model,  \
   .tBuiltInName = name_rule,                                \
   __VA_ARGS__},
#define DDT_BOARD(id, chip_model, name_rule, ...) \
  DDT_ROW(id, chip_model, name_rule, __VA_ARGS__)
#define DDT_BOARD_WITHOUT_ID(chip_model, name_rule, ...) \
  DDT_ROW(kNoBoardID, chip_model, name_rule, __VA_ARGS__)
// clang-format on

constexpr BoardRow g_aBoards[kBoardCount] = {
#include "BoardList.def"
};

#undef DDT_BOARD
#undef DDT_BOARD_WITHOUT_ID
#undef DDT_ROW

const BoardRow* FindBoard(uint32_t nBoardID) {
  if (nBoardID == kNoBoardID) return nullptr;
  for (const BoardRow& tRow : g_aBoards) {
    if (tRow.dwBoardID == nBoardID) return &tRow;
  }
  return nullptr;
}

namespace {

// Each id names one board: the lookup would never reach a second row.
constexpr bool IdsAreUnique() {
  for (size_t i = 0; i < kBoardCount; ++i) {
    for (size_t j = i + 1; j < kBoardCount; ++j) {
      if (g_aBoards[i].dwBoardID != kNoBoardID &&
          g_aBoards[i].dwBoardID == g_aBoards[j].dwBoardID) {
        return false;
      }
    }
  }
  return true;
}
static_assert(IdsAreUnique(), "two boards of the list have the same id");

}  // namespace

}  // namespace ddt
