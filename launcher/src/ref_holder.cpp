// The holder's table: created empty on first use, entries replaced, never removed.
#include "launcher/ref_holder.h"

#include <map>

namespace Morv {
namespace {

std::map<std::string, RefObject, std::less<>>& HoldingRef() {
    static std::map<std::string, RefObject, std::less<>> table;
    return table;
}

}  // namespace

void LaunchRefHolder::SetRef(const RefType& type, RefObject obj) {
    if (type.id.empty()) throw ArgumentError("SetRef needs a type");
    HoldingRef()[type.id] = std::move(obj);
}

const RefObject* LaunchRefHolder::Find(std::string_view id) {
    auto& table = HoldingRef();
    auto found = table.find(id);
    return found == table.end() ? nullptr : &found->second;
}

void LaunchRefHolder::Clear() {
    HoldingRef().clear();
}

}  // namespace Morv
