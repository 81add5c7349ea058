// BaseEventData: the record every UI event carries (the pointer record derives from it), and
// UIAction, the actions UI events call. An action over BaseEventData& takes any event record.
#pragma once

#include <functional>

namespace ui {

struct BaseEventData {
    BaseEventData() = default;
    BaseEventData(const BaseEventData&) = default;
    BaseEventData& operator=(const BaseEventData&) = default;
    virtual ~BaseEventData() = default;
};

template <class... A>
using UIAction = std::function<void(A...)>;

}  // namespace ui
