// What ladder-sim must hold for any netlist text: the model of it, or a
// refusal that names the file; and for every model, decks for ngspice made
// only of the forms the simulator writes itself, so that no text of the
// file can reach ngspice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ladder::fuzz {

// The input is a netlist's text. Aborts when the oracle fails.
void CheckNetlistDeck(const uint8_t* data, size_t size);

}  // namespace ladder::fuzz
