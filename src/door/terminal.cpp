/*
 * Reads a whole file inside the store's WithFile call, then sends it to the caller line by line.
 */
#include "door/terminal.h"

#include "base/trap.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "door/caller_line.h"

namespace tv {

void ShowFile(CallerLine& line, GameStore& store, const std::string& path) {
  std::string data;
  store.WithFile(path, [&] { data = store.files.ReadAll(path); });
  for (const std::string& text : SplitLines(data)) line.SendFileLine(text);
}

}  // namespace tv
