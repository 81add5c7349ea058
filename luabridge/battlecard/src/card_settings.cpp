// The card's settings record.
#include "battlecard/card_settings.h"

namespace Skelt::Battle {

CardSettings& CardSettings::Current() {
    static CardSettings settings;
    return settings;
}

void CardSettings::Reset() {
    Current() = CardSettings{};
}

}  // namespace Skelt::Battle
