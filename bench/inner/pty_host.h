// The benchmarks run in a child process whose controlling terminal is a fresh
// 80 x 25 pseudo-terminal, so that the terminal back end can open /dev/tty as
// it does in the program. The parent only drains the terminal and counts the
// bytes, which the child reads through terminal_bytes_drained().
#pragma once

#include <cstdint>

// Every byte read from the pseudo-terminal so far (shared with the parent).
uint64_t terminal_bytes_drained();

// Waits until the parent has read everything drawn so far (the count stays
// still for a while); returns the count then.
uint64_t terminal_bytes_settled();
