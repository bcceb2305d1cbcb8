#include "crash_states.h"

#include <map>
#include <utility>
#include <vector>

namespace crash {
namespace {

// One way of a group of changes to have reached the medium: how much of
// each change of the group is kept.
typedef std::vector<std::pair<size_t, Keep>> Option;
// A group of changes with its ways (one is taken per state).
typedef std::vector<Option> Choice;

bool IsName(const Event& e) {
  return e.kind == Event::kName || e.kind == Event::kUnlink || e.kind == Event::kRename;
}
bool IsAttribute(const Event& e) { return e.kind == Event::kChmod || e.kind == Event::kChown; }
bool IsData(const Event& e) { return e.kind == Event::kWrite || e.kind == Event::kTruncate; }

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDirSync(const Event& e, const std::string& path) {
  return e.kind == Event::kSyncDir && e.path == DirOf(path);
}

bool IsFileSync(const Event& e, int inode) {
  return e.kind == Event::kSyncFile && e.inode == inode;
}

// Whether a barrier among events [from, to) covers the name path
// (directory fsync) or the inode (file fsync; -1: none).
bool Covered(const Recording& rec, size_t from, size_t to, const std::string* path, int inode) {
  for (size_t j = from; j < to; ++j) {
    if (path != nullptr && IsDirSync(rec.events[j], *path)) return true;
    if (inode >= 0 && IsFileSync(rec.events[j], inode)) return true;
  }
  return false;
}

// The ways of a write the medium may hold in part: cut at 1, half and all
// but one of its bytes, or its length in zeros.
std::vector<Keep> PartsOf(const Event& e) {
  std::vector<Keep> parts;
  if (e.kind != Event::kWrite || e.data.empty()) return parts;
  size_t n = e.data.size();
  for (size_t length : {size_t{1}, n / 2, n - 1}) {
    bool seen = false;
    for (const Keep& k : parts) seen = seen || k.length == length;
    if (length > 0 && length < n && !seen) parts.push_back(Keep{Keep::kPrefix, length});
  }
  parts.push_back(Keep{Keep::kZeros, 0});
  return parts;
}

// Ordered metadata: one choice for the prefix of name and attribute
// changes kept, and one per inode for the prefix of its unsynced data.
std::vector<Choice> OrderedChoices(const Recording& rec, size_t point, Option* settled) {
  std::vector<size_t> metas;
  size_t floor = 0;
  for (size_t i = 0; i < point; ++i) {
    const Event& e = rec.events[i];
    if (!IsName(e) && !IsAttribute(e)) continue;
    metas.push_back(i);
    bool forced = IsName(e)
                      ? Covered(rec, i + 1, point, &e.path, -1) ||
                            (e.kind == Event::kRename && Covered(rec, i + 1, point, &e.path2, -1))
                      : Covered(rec, i + 1, point, nullptr, e.inode);
    if (forced) floor = metas.size();
  }
  std::vector<Choice> choices;
  Choice prefix;
  for (size_t kept = floor; kept <= metas.size(); ++kept) {
    Option option;
    for (size_t m = 0; m < kept; ++m) option.emplace_back(metas[m], Keep());
    prefix.push_back(option);
  }
  choices.push_back(prefix);
  // Per inode: its data changes since its last fsync.
  std::map<int, std::vector<size_t>> unsynced;
  for (size_t i = 0; i < point; ++i) {
    const Event& e = rec.events[i];
    if (!IsData(e)) continue;
    if (Covered(rec, i + 1, point, nullptr, e.inode)) {
      settled->emplace_back(i, Keep());
    } else {
      unsynced[e.inode].push_back(i);
    }
  }
  for (const auto& [inode, writes] : unsynced) {
    Choice choice;
    for (size_t kept = 0; kept <= writes.size(); ++kept) {
      Option option;
      for (size_t w = 0; w < kept; ++w) option.emplace_back(writes[w], Keep());
      choice.push_back(option);
      if (kept == writes.size()) break;
      for (const Keep& part : PartsOf(rec.events[writes[kept]])) {
        Option partial = option;
        partial.emplace_back(writes[kept], part);
        choice.push_back(partial);
      }
    }
    choices.push_back(choice);
  }
  return choices;
}

// Unordered: every change not covered by a barrier on its own.
std::vector<Choice> UnorderedChoices(const Recording& rec, size_t point, Option* settled) {
  std::vector<Choice> choices;
  const Keep kNone{Keep::kNone, 0};
  for (size_t i = 0; i < point; ++i) {
    const Event& e = rec.events[i];
    if (e.kind == Event::kSyncFile || e.kind == Event::kSyncDir) continue;
    Choice choice;
    if (e.kind == Event::kRename) {
      bool added = Covered(rec, i + 1, point, &e.path2, -1);
      bool removed = Covered(rec, i + 1, point, &e.path, -1);
      if (added && removed) {
        settled->emplace_back(i, Keep());
        continue;
      }
      // The new name and the old one are two entries (two directory
      // writes on vfat, which also removes the target's old entry first).
      choice.push_back({{i, Keep()}});
      if (!removed) choice.push_back({{i, Keep{Keep::kNewNameOnly, 0}}});
      if (!added) {
        choice.push_back({{i, Keep{Keep::kOldNameGone, 0}}});
        choice.push_back({{i, Keep{Keep::kNeither, 0}}});
      }
      if (!added && !removed) choice.push_back({{i, kNone}});
    } else {
      bool covered = IsName(e) ? Covered(rec, i + 1, point, &e.path, -1)
                               : Covered(rec, i + 1, point, nullptr, e.inode);
      if (covered) {
        settled->emplace_back(i, Keep());
        continue;
      }
      choice.push_back({{i, Keep()}});
      choice.push_back({{i, kNone}});
      for (const Keep& part : PartsOf(e)) choice.push_back({{i, part}});
    }
    choices.push_back(choice);
  }
  return choices;
}

}  // namespace

const char* ModelName(Model model) {
  return model == Model::kOrdered ? "ordered metadata" : "unordered";
}

bool ForEachCrashState(const Recording& rec, Model model,
                       const std::function<void(size_t point, const FsState& state)>& visit,
                       std::string* why) {
  for (size_t point = 0; point <= rec.events.size(); ++point) {
    Option settled;
    std::vector<Choice> choices = model == Model::kOrdered ? OrderedChoices(rec, point, &settled)
                                                           : UnorderedChoices(rec, point, &settled);
    size_t count = 1;
    for (const Choice& choice : choices) {
      count *= choice.size();
      if (count > kMaxStatesPerPoint) {
        *why = std::string(ModelName(model)) + ": a crash after " + std::to_string(point) +
               " changes has more than " + std::to_string(kMaxStatesPerPoint) + " states";
        return false;
      }
    }
    std::vector<size_t> taken(choices.size(), 0);
    for (size_t n = 0; n < count; ++n) {
      std::vector<Keep> keep(point, Keep{Keep::kNone, 0});
      for (const auto& [event, how] : settled) keep[event] = how;
      for (size_t c = 0; c < choices.size(); ++c) {
        for (const auto& [event, how] : choices[c][taken[c]]) keep[event] = how;
      }
      FsState state = rec.initial;
      for (size_t i = 0; i < point; ++i) Apply(&state, rec.events[i], keep[i]);
      visit(point, state);
      for (size_t c = 0; c < choices.size() && ++taken[c] == choices[c].size(); ++c) taken[c] = 0;
    }
  }
  return true;
}

}  // namespace crash
