// What is wrong with a state file, in English and in the program's own
// words (state_format.h's StateError).
#include <string>
#include <utility>

#include "project/run_text.h"
#include "project/state_format.h"

namespace ferlan {

namespace {

// A block's tag as a message names it: without the spaces that pad it to
// four letters.
std::string Trimmed4(const char* tag) {
    std::string t(tag, 4);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

TMessage StateMessageOf(StateError::TFault fault, const std::string& file, const std::string& detail, int err) {
    switch (fault) {
        case StateError::kSystem:
            // Detail names what failed: "write", "open" or "read".
            return TMessage(detail == "write"  ? TMessageKind::kCannotWrite
                            : detail == "open" ? TMessageKind::kCannotOpen
                                               : TMessageKind::kCannotRead,
                            {file}, err);
        case StateError::kNotState: return TMessage(TMessageKind::kStateNotState, {file});
        case StateError::kVersion:
            return TMessage(TMessageKind::kStateVersion, {file, detail, std::to_string(kStateVersion)});
        case StateError::kTruncated: return TMessage(TMessageKind::kStateTruncated, {file});
        case StateError::kSizes: return TMessage(TMessageKind::kStateSizes, {file, detail});
        case StateError::kChecksum: return TMessage(TMessageKind::kStateChecksum, {file, Trimmed4(detail.c_str())});
        case StateError::kContents: return TMessage(TMessageKind::kStateContents, {file, detail});
    }
    return TMessage(TMessageKind::kText, {file});
}

}  // namespace

StateError::StateError(TFault fault, std::string file, std::string detail, int err)
    : std::runtime_error(EnglishText(StateMessageOf(fault, file, detail, err))),
      Fault(fault),
      File(std::move(file)),
      Detail(std::move(detail)),
      Errno(err) {}

TMessage StateMessage(const StateError& e) { return StateMessageOf(e.Fault, e.File, e.Detail, e.Errno); }

std::string StateErrorText(const StateError& e) { return OwnText(StateMessage(e)); }

}  // namespace ferlan
