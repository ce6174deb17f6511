// Numbers of the spec file that land in a narrower field than they were
// written in (a header byte, the padding byte): the low bytes are kept, as
// the header has always been filled, and a warning names the value, what is
// written and the statement's line.
#pragma once

#include "base/diagnostics.h"

#include <cstddef>
#include <cstdint>

#include "romspec/spec_position.h"

// The low `bytes` bytes of `value`; warns when that drops anything, pointing
// at the line of `at`.
std::uint32_t NarrowValue(Diagnostics& diag, const SpecPosition& at, const char* statement, std::int32_t value, std::size_t bytes, const char* field);
