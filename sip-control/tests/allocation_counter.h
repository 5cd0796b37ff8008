// Counts the allocations made through operator new in this test program.
#pragma once

#include <cstddef>

long AllocationsSoFar();
