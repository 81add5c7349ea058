// XmlElement: parsing through pugixml with bounds, lookups and serialisation.
#include "hesk/chat/xml_element.h"

#include <pugixml.hpp>

namespace Hesk::Chat {
namespace {

// Attr returns a reference, so its result for a missing attribute needs an object that outlives
// the call.
const std::string kEmpty;

// The root counts as depth 1. One element below kMaxDepth fails the whole parse, which also bounds
// this recursion and the stack it uses.
bool Convert(const pugi::xml_node& node, XmlElement& out, int depth) {
    if (depth > XmlElement::kMaxDepth) return false;
    for (const auto& attr : node.attributes()) out.SetAttr(attr.name(), attr.value());
    for (const auto& child : node.children()) {
        switch (child.type()) {
            case pugi::node_element: {
                XmlElement element(child.name());
                if (!Convert(child, element, depth + 1)) return false;
                out.AddChild(std::move(element));
                break;
            }
            case pugi::node_pcdata:
            case pugi::node_cdata:
                // Text and CDATA both become text nodes. Neighbouring pieces stay separate nodes,
                // and Text() joins them.
                out.AddChild(XmlElement::TextNode(child.value()));
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

std::optional<XmlElement> XmlElement::Parse(std::string_view xml) {
    // The size limit is checked before pugixml builds its tree.
    if (xml.empty() || xml.size() > kMaxBytes) return std::nullopt;
    pugi::xml_document doc;
    // Without parse_wconv_attribute, tabs and newlines inside attribute values stay as they are
    // and are not turned into spaces. parse_default drops text that is only white space between
    // elements.
    const auto result =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_wconv_attribute,
                        pugi::encoding_utf8);
    if (!result) return std::nullopt;
    const auto root = doc.document_element();
    if (!root) return std::nullopt;
    XmlElement element(root.name());
    if (!Convert(root, element, 1)) return std::nullopt;
    return element;
}

XmlElement XmlElement::TextNode(std::string text) {
    XmlElement node;
    node.text_ = std::move(text);
    return node;
}

// Cuts at the first colon: "stream:features" gives "features", and a name without a prefix comes
// back whole. The view points into name_, so it must not outlive the element.
std::string_view XmlElement::LocalName() const {
    std::string_view name = name_;
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool XmlElement::HasAttr(std::string_view name) const {
    for (const auto& [k, v] : attrs_) {
        if (k == name) return true;
    }
    return false;
}

// A missing attribute and an empty one give the same result; HasAttr tells them apart.
const std::string& XmlElement::Attr(std::string_view name) const {
    for (const auto& [k, v] : attrs_) {
        if (k == name) return v;
    }
    return kEmpty;
}

// An existing name gets its new value in place, so names stay unique and Xml() keeps the attribute
// order.
void XmlElement::SetAttr(std::string name, std::string value) {
    for (auto& [k, v] : attrs_) {
        if (k == name) {
            v = std::move(value);
            return;
        }
    }
    attrs_.emplace_back(std::move(name), std::move(value));
}

// Searches direct children and returns the first match. The namespace is compared with the child's
// own xmlns attribute, so one inherited from a parent does not match. The pointer refers into
// children_ and holds only while that list is unchanged.
const XmlElement* XmlElement::Child(std::string_view local_name, std::string_view xmlns) const {
    for (const auto& child : children_) {
        if (child.IsText() || child.LocalName() != local_name) continue;
        if (!xmlns.empty() && child.Attr("xmlns") != xmlns) continue;
        return &child;
    }
    return nullptr;
}

// Joins the element's direct text and leaves out text inside child elements: "x", a child holding
// "y", then "z" gives "xz".
std::string XmlElement::Text() const {
    if (IsText()) return text_;
    std::string out;
    for (const auto& child : children_) {
        if (child.IsText()) out += child.text_;
    }
    return out;
}

std::string XmlElement::ChildText(std::string_view local_name) const {
    const auto* child = Child(local_name);
    return child ? child->Text() : std::string();
}

// Names are written as stored and values are escaped. An element without children is written in
// the short self-closing form.
std::string XmlElement::Xml() const {
    if (IsText()) return XmlEscape(text_);
    std::string out = "<" + name_;
    for (const auto& [k, v] : attrs_) out += " " + k + "='" + XmlEscape(v) + "'";
    if (children_.empty()) return out + "/>";
    out += ">";
    for (const auto& child : children_) out += child.Xml();
    return out + "</" + name_ + ">";
}

// A single pass over the input, so the ampersands it writes are not escaped again. The apostrophe
// has to be covered because Xml() puts attribute values in single quotes.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace Hesk::Chat
