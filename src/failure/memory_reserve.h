// Memory kept back for the end of a run.
//
// Running out of memory is a run-time error like any other ("Out of
// memory"), wherever the allocation that meets it stands.  Reporting it must
// not need the memory that ran out: the report needs no heap at all, but
// raising the error allocates the exception that carries it.  So the run
// starts by setting a little memory aside, and gives it back at the first
// failure, for that exception.
#pragma once

// Sets the reserve aside and makes every failed allocation from now on give
// it back and raise std::bad_alloc.  False when even the reserve cannot be had.
bool reserveMemory();

// Gives the reserve back, if it is still held.
void releaseMemoryReserve();
