#pragma once
// The outbox's file: its changes as text, a version line then one line per change, and
// back. Lines of the current version ("Corvane-Outbox 3") and of the version before it
// (without a change key) are read alike; a file without a version line is of the first
// version, whose lines say how many payments alike the invoice had instead of its indexes,
// and is taken over once. A file of a version this program does not know is read as bad
// lines, its version line first, so that they are kept aside for the version that wrote
// them. No Qt; the file is written through a temporary one renamed over it.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "session/LOutbox_Unit.h"

namespace OutboxFile {

// The version line, then one line per entry.
std::string Text(const std::deque<TOutbox::TEntry>& Entries);
// The entries Text holds (their serials are left to the caller); the lines it cannot read
// go to Report.BadLines, and Report.Loaded counts the others.
std::deque<TOutbox::TEntry> Read(const std::string& Text, TOutbox::TLoadReport& Report);

// Writes Text to Path through a temporary file renamed over it; false on failure (traced).
bool Write(const std::string& Path, const std::string& Text);
// The text of Path; nothing when it cannot be opened (a missing file).
std::optional<std::string> ReadText(const std::string& Path);
// Writes Lines to Path.illisible (.2, .3, ... when taken), a name no later run overwrites,
// and returns that name.
std::string SetAside(const std::string& Path, const std::vector<std::string>& Lines);

} // namespace OutboxFile
