// UI rectangle and widget shortcuts: getter/setter tweeners bound through handles.
#include "tween/ui_shortcuts.h"

#include <algorithm>
#include <cmath>

#include "bind.h"

namespace tween {
using detail::Bind;

// Builds tweeners for widget properties by handing Bind a getter, a setter, an end value and a
// duration. The lambdas receive the widget as an argument instead of capturing a reference to it.
// Shortcuts for a single component write back just that part, and DOText tweens a count of visible
// characters rather than the string itself.
TweenerPtr<engine::Vector2> DOAnchorPos(ui::RectLayout& rect, engine::Vector2 end, float duration) {
    return Bind<engine::Vector2>(
        rect, [](ui::RectLayout& r) { return r.AnchoredPosition(); },
        [](ui::RectLayout& r, const engine::Vector2& v) { r.SetAnchoredPosition(v); }, end,
        duration);
}

TweenerPtr<float> DOAnchorPosX(ui::RectLayout& rect, float end, float duration) {
    return Bind<float>(
        rect, [](ui::RectLayout& r) { return r.AnchoredPosition().x; },
        [](ui::RectLayout& r, const float& x) {
            // Reads y afresh at each step, so a DOAnchorPosY tween can run on the same rectangle
            // without being overwritten.
            r.SetAnchoredPosition({x, r.AnchoredPosition().y});
        },
        end, duration);
}

TweenerPtr<float> DOAnchorPosY(ui::RectLayout& rect, float end, float duration) {
    return Bind<float>(
        rect, [](ui::RectLayout& r) { return r.AnchoredPosition().y; },
        [](ui::RectLayout& r, const float& y) {
            r.SetAnchoredPosition({r.AnchoredPosition().x, y});
        },
        end, duration);
}

TweenerPtr<engine::Vector2> DOSizeDelta(ui::RectLayout& rect, engine::Vector2 end, float duration) {
    return Bind<engine::Vector2>(
        rect, [](ui::RectLayout& r) { return r.sizeDelta; },
        [](ui::RectLayout& r, const engine::Vector2& v) { r.sizeDelta = v; }, end, duration);
}

TweenerPtr<engine::Color> DOColor(ui::Graphic& graphic, engine::Color end, float duration) {
    return Bind<engine::Color>(
        graphic, [](ui::Graphic& g) { return g.color; },
        [](ui::Graphic& g, const engine::Color& c) { g.color = c; }, end, duration);
}

TweenerPtr<float> DOFade(ui::Graphic& graphic, float end, float duration) {
    return Bind<float>(
        graphic, [](ui::Graphic& g) { return g.color.a; },
        [](ui::Graphic& g, const float& a) { g.color.a = a; }, end, duration);
}

TweenerPtr<float> DOFillAmount(ui::Image& image, float end, float duration) {
    return Bind<float>(
        image, [](ui::Image& i) { return i.FillAmount(); },
        [](ui::Image& i, const float& v) { i.SetFillAmount(v); }, end, duration);
}

TweenerPtr<float> DOValue(ui::Slider& slider, float end, float duration) {
    return Bind<float>(
        slider, [](ui::Slider& s) { return s.Value(); },
        [](ui::Slider& s, const float& v) { s.SetValue(v); }, end, duration);
}

TweenerPtr<float> DOText(ui::Text& text, std::string end, float duration) {
    // Byte offsets where each character ends.
    std::vector<size_t> ends;
    for (size_t i = 0; i < end.size();) {
        unsigned char b = static_cast<unsigned char>(end[i]);
        // The lead byte of a UTF-8 character gives its length, so 0xC3 means 2 bytes. Cutting only
        // at these ends avoids showing half a character.
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // A character cut off at the end of the string must not push the offset past its size.
        i = std::min(end.size(), i + len);
        ends.push_back(i);
    }
    text.text.clear();
    // The widget holds no number to read back, so getter and setter share this count.
    auto shown = std::make_shared<float>(0.0f);
    return Bind<float>(
        text, [shown](ui::Text&) { return *shown; },
        [shown, ends, end = std::move(end)](ui::Text& t, const float& v) {
            *shown = v;
            // Easing can overshoot the range, and converting NaN or a negative number to size_t
            // would be undefined.
            float n = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, float(ends.size()));
            size_t count = size_t(n);
            // For a 1-byte character followed by a 2-byte one, ends is {1, 3}: a count of 1.9
            // shows 1 byte and 2 shows all 3. Zero is handled apart because count - 1 would wrap.
            t.text = end.substr(0, count == 0 ? 0 : ends[count - 1]);
        },
        float(ends.size()), duration);
}

}  // namespace tween
