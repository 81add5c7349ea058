// Registration of the ui component types with their stored fields.
#include "engine/type_registry.h"
#include "ui/controls.h"
#include "ui/dropdown.h"
#include "ui/event_system.h"
#include "ui/graphic.h"
#include "ui/input_field.h"
#include "ui/rect_layout.h"
#include "ui/scroll_rect.h"

namespace ui {

// Enters the ui component types into the engine's type registry, each under a string name with its
// stored fields bound to member pointers. A type that builds on another one here names it as the
// second template argument, and Graphic and Selectable are registered before the types that name
// them. One lookup at the top turns repeat calls into no-ops, so callers such as the test fixtures
// can call this every time.
void RegisterTypes() {
    using engine::TypeRegistry;
    // "EventSystem" stands for the whole set: if that name is found, everything below is skipped,
    // so nothing else may claim it first.
    if (TypeRegistry::Find("EventSystem")) return;
    TypeRegistry::Register<RectLayout>("RectTransform")
        .Field("m_AnchorMin", &RectLayout::anchorMin)
        .Field("m_AnchorMax", &RectLayout::anchorMax)
        .Field("m_SizeDelta", &RectLayout::sizeDelta)
        .Field("m_Pivot", &RectLayout::pivot);
    TypeRegistry::Register<Canvas>("Canvas").Field("m_SortingOrder", &Canvas::sortingOrder);
    TypeRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
    TypeRegistry::Register<EventSystem>("EventSystem")
        .Field("m_DragThreshold", &EventSystem::pixelDragThreshold);

    TypeRegistry::Register<Graphic>("Graphic")
        .Field("m_Color", &Graphic::color)
        .Field("m_RaycastTarget", &Graphic::raycastTarget);
    // Only the fields Image adds are listed; colour and raycast target are listed once, under
    // Graphic.
    TypeRegistry::Register<Image, Graphic>("Image")
        .Field("m_Sprite", &Image::sprite)
        .Field("m_PreserveAspect", &Image::preserveAspect);
    // Registry names are plain strings and need not match the C++ class. Some carry a "UI." prefix
    // and some do not, so a lookup has to use the exact spelling given here.
    TypeRegistry::Register<RawImage, Graphic>("UI.RawImage")
        .Field("m_Texture", &RawImage::texture)
        .Field("m_UVRect", &RawImage::uvRect);
    TypeRegistry::Register<Text, Graphic>("UI.Text")
        .Field("text", &Text::text)
        .Field("m_FontSize", &Text::fontSize)
        .Field("m_LineSpacing", &Text::lineSpacing)
        .Field("m_RichText", &Text::supportRichText);

    TypeRegistry::Register<Selectable>("Selectable")
        .Field("m_Interactable", &Selectable::interactable);
    TypeRegistry::Register<Button, Selectable>("UI.Button");
    TypeRegistry::Register<Toggle, Selectable>("Toggle").Field("graphic", &Toggle::graphic);
    TypeRegistry::Register<Slider, Selectable>("UI.Slider")
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("m_WholeNumbers", &Slider::wholeNumbers);
    TypeRegistry::Register<InputField, Selectable>("InputField")
        .Field("m_TextComponent", &InputField::textComponent)
        .Field("m_Placeholder", &InputField::placeholder)
        .Field("m_CharacterLimit", &InputField::characterLimit)
        .Field("m_ReadOnly", &InputField::readOnly);
    TypeRegistry::Register<Dropdown, Selectable>("Dropdown")
        .Field("m_CaptionText", &Dropdown::captionText)
        .Field("m_CaptionImage", &Dropdown::captionImage);
    TypeRegistry::Register<ScrollRect>("ScrollRect")
        .Field("m_Content", &ScrollRect::content)
        .Field("m_Viewport", &ScrollRect::viewport)
        .Field("m_Horizontal", &ScrollRect::horizontal)
        .Field("m_Vertical", &ScrollRect::vertical);
}

}  // namespace ui
