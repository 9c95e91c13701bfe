// The two value slots: fixed five-byte cells, NUL-filled until a text is stored.
#include <algorithm>
#include <cstring>

#include "app/app.h"

ValueSlot brightness_slot{};
ValueSlot gamma_slot{};

void value_slot_store(ValueSlot& slot, std::string_view text) {
    const size_t kept = std::min(text.size(), VALUE_SLOT_LENGTH);
    std::memset(slot.text, ' ', VALUE_SLOT_LENGTH);
    std::memcpy(slot.text, text.data(), kept);
}

std::string value_slot_read(const ValueSlot& slot) {
    return std::string(slot.text, VALUE_SLOT_LENGTH);
}
