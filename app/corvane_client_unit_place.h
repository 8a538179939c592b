#pragma once
// The user's place (selected customer and invoice, scroll) kept over "Rafraichir".
#include <string>

class TMyStringGrid;

namespace CorvaneClient {

// Keeping the user's place over "Rafraichir" (corvane_client_unit_keyboard.cpp). Before the
// reload, the selected customer and invoice (by code and number) and the two grids' top
// rows are remembered; the reply handlers then select them again where they still exist.
void RememberPlace();
// Selects the remembered customer (invoice) in its reloaded grid, raising the select-cell
// event as a first-row selection would, and scrolls back; false when nothing was
// remembered or it is gone, and the caller selects the first row as usual.
bool ReselectKeptClient(TMyStringGrid& Grid);
// The customer to select when the customers arrive, as if kept over "Rafraichir" (the one
// selected when the program last ended); an empty code keeps nothing.
void KeepClientForFirstLoad(const std::string& Code);
bool ReselectKeptInvoice(TMyStringGrid& Grid);

} // namespace CorvaneClient
