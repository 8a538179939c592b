// Arbitrary outbox files into the reader. Whatever the text, reading never fails as a whole:
// every line is either an entry or kept aside, and what was read is written back and read
// again to the same entries.
#include <cstdint>
#include <string>

#include "session/LOutbox_Unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    int64_t Now = 0;
    auto Ignore = [](const std::string&, const std::string&, bool) {};
    TOutbox Box(Ignore, [&] { return Now; });
    const TOutbox::TLoadReport Report = Box.Load(Text);
    if (Report.Loaded != Box.Count())
        __builtin_trap();
    const std::string Saved = Box.Serialize();
    TOutbox Again(Ignore, [&] { return Now; });
    const TOutbox::TLoadReport Reread = Again.Load(Saved);
    if (!Reread.BadLines.empty() || Again.Serialize() != Saved)
        __builtin_trap();
    // The checks and sendings of what was loaded run on whatever it holds.
    Box.Tick();
    Box.Reply("GRILLEPAIEMENTS", "");
    return 0;
}
