// A received XML element with full fidelity: its name as written, attributes in order, and its
// children (elements and text) in document order. Parsed from the text of one top-level stanza.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Hesk::Chat {

class XmlElement {
public:
    // Bounds on what Parse accepts from the wire.
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr int kMaxDepth = 64;

    // The element of an XML text holding one element; none for malformed, oversized or too
    // deeply nested input.
    static std::optional<XmlElement> Parse(std::string_view xml);

    XmlElement() = default;
    explicit XmlElement(std::string name) : name_(std::move(name)) {}
    static XmlElement TextNode(std::string text);

    bool IsText() const { return name_.empty(); }
    const std::string& Name() const { return name_; }
    // The name without a prefix ("stream:error" -> "error").
    std::string_view LocalName() const;

    const std::vector<std::pair<std::string, std::string>>& Attributes() const { return attrs_; }
    bool HasAttr(std::string_view name) const;
    // The attribute's value, or "" when missing.
    const std::string& Attr(std::string_view name) const;
    void SetAttr(std::string name, std::string value);

    const std::vector<XmlElement>& Children() const { return children_; }
    void AddChild(XmlElement child) { children_.push_back(std::move(child)); }
    // The first child element by local name, and with the namespace (its xmlns) when given.
    const XmlElement* Child(std::string_view local_name, std::string_view xmlns = {}) const;
    // The text of the direct text children joined; for a text node, its text.
    std::string Text() const;
    // The text of the first child element by local name ("" when missing).
    std::string ChildText(std::string_view local_name) const;

    // Serialised again (escaped), attributes and children in order.
    std::string Xml() const;

private:
    std::string name_;
    std::vector<std::pair<std::string, std::string>> attrs_;
    std::vector<XmlElement> children_;
    std::string text_;
};

// Escapes text for XML character data and attribute values.
std::string XmlEscape(std::string_view text);

}  // namespace Hesk::Chat
