#pragma once
// The main window's title-row colours and quiet edits; for its own source files only.
#include <cstdint>
#include <string>

class TEdit;

namespace CorvaneClient {

// Title-row colours: red while a grid's data is awaited, green once it has arrived.
constexpr uint32_t kAwaitedColor = 255;
constexpr uint32_t kLoadedColor = 0x8000;

// Sets the box's text without running its change handler.
void SetTextQuietly(TEdit& Box, const std::string& Text);

} // namespace CorvaneClient
