// CardConfig: its registration and the Card it adds to its object.
#include "battlecard/card_config.h"

#include "battlecard/card.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"

namespace Skelt::Battle {

// The early return makes repeated calls harmless, since the name is registered once and later
// calls leave the existing entry alone.
void CardConfig::RegisterType() {
    if (engine::TypeRegistry::Find("Skelt.Battle.CardConfig")) return;
    engine::TypeRegistry::Register<CardConfig>("Skelt.Battle.CardConfig")
        .Field("anchor", &CardConfig::anchor)
        .Field("center", &CardConfig::center)
        .Field("size", &CardConfig::size)
        .Field("shifaPoint", &CardConfig::shifaPoint)
        .Field("shoujiPoint", &CardConfig::shoujiPoint)
        .Field("aligment", &CardConfig::aligment);
}

void CardConfig::OnCreated() {
    // An object that already carries a Card keeps it, so adding the config never gives it a second
    // one.
    if (!GetComponent<Card>()) Owner().AddComponent<Card>();
}

}  // namespace Skelt::Battle
