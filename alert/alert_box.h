// The alert box: a modal window with "|"-separated lines and one to three push
// buttons; returns the chosen button's number, or 0 when refused or left by
// Escape without a "CANCEL" button.
#pragma once

#include <cstdint>
#include <string_view>

int16_t alert_box(int16_t print_mode, std::string_view text, int16_t row1, int16_t col1, int16_t row2,
                  int16_t col2, std::string_view button1, std::string_view button2, std::string_view button3);
