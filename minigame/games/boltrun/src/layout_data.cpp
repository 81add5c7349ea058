// Layout file writing and reading: field names and order as the layout format has them, every
// value type-checked before the layout is taken.
#include "boltrun/layout_data.h"

#include <engine/folders.h>
#include <engine/log.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace CasualGame::DrellBoltrun {

namespace {

using Json = nlohmann::ordered_json;

Json Vec2(engine::Vector2 v) {
    return Json{{"x", v.x}, {"y", v.y}};
}

Json Quat(const engine::Quaternion& q) {
    return Json{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}};
}

// Where a value sits ("layout", "layoutPlates[3]", "layoutPlates[3].Position"), spelled out
// only when an error names it.
struct Where {
    const char* list = nullptr;  // none: the file's root object
    size_t index = 0;
    const char* member = nullptr;  // a nested object of the record
    std::string Text() const {
        std::string out = list ? std::string(list) + "[" + std::to_string(index) + "]" : "layout";
        if (member) out += std::string(".") + member;
        return out;
    }
    // Replaces the member instead of appending to it, so a path reaches one nested object deep.
    // Only pointers are kept, so the names must outlive the Where; the callers here pass string
    // literals.
    Where In(const char* name) const { return Where{list, index, name}; }
};

// The problem text brings its own leading space. Where{"layoutPlates", 3}.In("Position") with name
// "x" and problem " is not a number" gives "layoutPlates[3].Position.x is not a number".
[[noreturn]] void Fail(const Where& where, const char* name, const char* problem) {
    throw LayoutError(where.Text() + "." + name + problem);
}

// Readers: a missing member keeps the default; a present one must have the right type.
const Json* Member(const Json& object, const char* name, const Where& where) {
    // A list entry that is no record, such as a bare 5, is caught here when its first field is
    // read, giving for example "layoutKeys[2] is not an object".
    if (!object.is_object()) throw LayoutError(where.Text() + " is not an object");
    auto it = object.find(name);
    // The pointer leads into the parsed tree and is valid only while that tree lives. A member
    // written as null counts as present, so the readers reject it by type instead of keeping the
    // default.
    return it == object.end() ? nullptr : &*it;
}

// Takes only numbers written as integers: 5 passes, while 5.0 is parsed as a float and fails. out
// is assigned after all checks, so it is unchanged when this throws.
void ReadInt(const Json& object, const char* name, int32_t& out, const Where& where) {
    const Json* v = Member(object, name, where);
    if (!v) return;
    if (v->is_number_integer()) {
        // Unsigned values are capped at 2^40 before the cast to signed. Without the cap
        // 18446744073709551615 would turn into -1 and pass the range test; capped, it is still far
        // above the int32_t maximum and is refused.
        int64_t n =
            v->is_number_unsigned()
                ? static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), uint64_t{1} << 40))
                : v->get<int64_t>();
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            Fail(where, name, " is out of range");
        out = static_cast<int32_t>(n);
        return;
    }
    Fail(where, name, " is not an integer");
}

void ReadFloat(const Json& object, const char* name, float& out, const Where& where) {
    const Json* v = Member(object, name, where);
    if (!v) return;
    // Integers count as numbers here, so a velocity written as 5 is accepted.
    if (!v->is_number()) Fail(where, name, " is not a number");
    double d = v->get<double>();
    // Tested while still a double, because converting a value beyond float's range is undefined
    // behaviour.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        Fail(where, name, " is out of range");
    out = static_cast<float>(d);
}

void ReadBool(const Json& object, const char* name, bool& out, const Where& where) {
    const Json* v = Member(object, name, where);
    if (!v) return;
    if (!v->is_boolean()) Fail(where, name, " is not a boolean");
    out = v->get<bool>();
}

void ReadString(const Json& object, const char* name, std::string& out, const Where& where) {
    const Json* v = Member(object, name, where);
    if (!v) return;
    if (!v->is_string()) Fail(where, name, " is not a string");
    out = v->get<std::string>();
}

// Each component is optional by itself: {"x": 2} sets x and leaves y at the value out already had.
void ReadVec2(const Json& object, const char* name, engine::Vector2& out, const Where& where) {
    const Json* v = Member(object, name, where);
    if (!v) return;
    if (!v->is_object()) Fail(where, name, " is not an object");
    Where here = where.In(name);
    ReadFloat(*v, "x", out.x, here);
    ReadFloat(*v, "y", out.y, here);
}

void ReadQuat(const Json& object, const char* name, engine::Quaternion& out, const Where& where) {
    const Json* v = Member(object, name, where);
    if (!v) return;
    if (!v->is_object()) Fail(where, name, " is not an object");
    Where here = where.In(name);
    ReadFloat(*v, "x", out.x, here);
    ReadFloat(*v, "y", out.y, here);
    ReadFloat(*v, "z", out.z, here);
    ReadFloat(*v, "w", out.w, here);
}

// Reads one array of records: fill copies the fields of each entry into a default-built Record, so
// fields the file lacks keep the record's own defaults. A missing list leaves out as it was. total
// is carried from one list to the next by Parse.
template <class Record, class Fill>
void ReadList(const Json& root, const char* name, std::vector<Record>& out, size_t& total,
              Fill fill) {
    const Json* list = Member(root, name, Where{});
    if (!list) return;
    if (!list->is_array()) throw LayoutError(std::string("layout.") + name + " is not an array");
    // The limit covers all lists together and is tested before reserve, so an oversized file is
    // refused before memory is set aside for its records. With two lists of 30 and 40 entries, the
    // second test sees 70.
    total += list->size();
    if (total > LayoutData::kMaxRecords)
        throw LayoutError("layout holds more than " + std::to_string(LayoutData::kMaxRecords) +
                          " records");
    out.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        Record r;
        fill((*list)[i], r, Where{name, i});
        out.push_back(std::move(r));
    }
}

}  // namespace

// layoutGuides and LastSaveFile are left alone. DoAllSave refills plates, slots and keys from the
// scene but has no source for guides, so the ones loaded earlier must survive to be written back.
void LayoutData::Clear() {
    layoutKeys.clear();
    layoutSlots.clear();
    layoutPlates.clear();
    version = 1;
    layoutTime = 100;
}

// LastSaveFile is a template relative to the data folder. For level 12, "levels\{0}.json" becomes
// "levels/12.json" behind the data path; each {0} is replaced, and a template without one gives
// the same path for every level.
std::filesystem::path LayoutData::FilePath(int32_t level) const {
    std::string relative = LastSaveFile;
    for (char& c : relative)
        if (c == '\\') c = '/';
    std::string number = std::to_string(level);
    // The search resumes after the inserted number, so replaced text is not scanned again.
    for (size_t at = relative.find("{0}"); at != std::string::npos;
         at = relative.find("{0}", at + number.size()))
        relative.replace(at, 3, number);
    std::string path = engine::Folders::DataPath().string();
    if (!path.empty() && path.back() != '/') path += '/';
    return path + relative;
}

// Json is the ordered variant, so members are written in the order they are added here. The names
// must match those Parse looks up, since a name it doesn't find silently leaves the default.
std::string LayoutData::ToJson() const {
    Json root;
    root["version"] = version;
    root["layoutTime"] = layoutTime;
    Json guides = Json::array();
    for (const auto& g : layoutGuides)
        guides.push_back(Json{{"IsForce", g.IsForce}, {"SlotID", g.SlotID}, {"Text", g.Text}});
    root["layoutGuides"] = std::move(guides);
    Json plates = Json::array();
    for (const auto& p : layoutPlates)
        plates.push_back(Json{{"ID", p.ID},
                              {"Layer", p.Layer},
                              {"Shape", p.Shape},
                              {"Velocity", p.Velocity},
                              {"Rotation", Quat(p.Rotation)},
                              {"Position", Vec2(p.Position)},
                              {"Scale", Vec2(p.Scale)}});
    root["layoutPlates"] = std::move(plates);
    Json slots = Json::array();
    for (const auto& s : layoutSlots)
        slots.push_back(Json{{"ID", s.ID},
                             {"PlateIndex", s.PlateIndex},
                             {"InitState", s.InitState},
                             {"Position", Vec2(s.Position)}});
    root["layoutSlots"] = std::move(slots);
    Json keys = Json::array();
    for (const auto& k : layoutKeys)
        keys.push_back(Json{{"ID", k.ID}, {"Position", Vec2(k.Position)}});
    root["layoutKeys"] = std::move(keys);
    // Indents by 4 and leaves non-ASCII text unescaped. The replace handler swaps invalid UTF-8 in
    // a guide's Text for the replacement character; the default handler would throw in the middle
    // of a save.
    return root.dump(4, ' ', false, Json::error_handler_t::replace);
}

// Builds a whole new LayoutData or throws LayoutError, so a caller never receives a half-read
// layout. Members with unknown names are ignored, and values are checked for type and range but
// not for meaning, such as whether a plate's shape has a template.
LayoutData LayoutData::Parse(std::string_view text) {
    // The last argument turns parser exceptions off; bad syntax then yields a discarded value,
    // which becomes a LayoutError like every other problem.
    Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) throw LayoutError("layout is not valid JSON");
    if (!root.is_object()) throw LayoutError("layout is not an object");
    LayoutData out;
    ReadInt(root, "version", out.version, Where{});
    ReadInt(root, "layoutTime", out.layoutTime, Where{});
    size_t total = 0;
    ReadList(root, "layoutGuides", out.layoutGuides, total,
             [](const Json& j, LayoutGuide& g, const Where& w) {
                 ReadBool(j, "IsForce", g.IsForce, w);
                 ReadInt(j, "SlotID", g.SlotID, w);
                 ReadString(j, "Text", g.Text, w);
             });
    ReadList(root, "layoutPlates", out.layoutPlates, total,
             [](const Json& j, LayoutPlate& p, const Where& w) {
                 ReadInt(j, "ID", p.ID, w);
                 ReadInt(j, "Layer", p.Layer, w);
                 ReadInt(j, "Shape", p.Shape, w);
                 ReadFloat(j, "Velocity", p.Velocity, w);
                 ReadQuat(j, "Rotation", p.Rotation, w);
                 ReadVec2(j, "Position", p.Position, w);
                 ReadVec2(j, "Scale", p.Scale, w);
             });
    ReadList(root, "layoutSlots", out.layoutSlots, total,
             [](const Json& j, LayoutSlot& s, const Where& w) {
                 ReadInt(j, "ID", s.ID, w);
                 ReadInt(j, "PlateIndex", s.PlateIndex, w);
                 ReadInt(j, "InitState", s.InitState, w);
                 ReadVec2(j, "Position", s.Position, w);
             });
    ReadList(root, "layoutKeys", out.layoutKeys, total,
             [](const Json& j, LayoutKey& k, const Where& w) {
                 ReadInt(j, "ID", k.ID, w);
                 ReadVec2(j, "Position", k.Position, w);
             });
    return out;
}

// Reads without changing this object, so DoAllLoad can check the result before handing it to
// Adopt. LayoutError is the only failure its callers catch.
LayoutData LayoutData::ReadFile(int32_t level) const {
    std::filesystem::path path = FilePath(level);
    std::error_code ec;
    // With the error code overload a path that cannot be examined gives false instead of throwing
    // a filesystem error, and is reported like a missing file.
    if (!std::filesystem::is_regular_file(path, ec))
        throw LayoutError("File does not exist: " + path.string());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw LayoutError("cannot read " + path.string());
    try {
        LayoutData read = Parse(text.str());
        // Parse starts from a default object and the template is not stored in the file, so it is
        // carried over here.
        read.LastSaveFile = LastSaveFile;
        return read;
    } catch (const LayoutError& e) {
        // Parse knows only the place inside the layout; the path is added to say which file was at
        // fault.
        throw LayoutError(std::string(e.what()) + ": " + path.string());
    }
}

// Writes to a temporary file beside the target and renames it into place, so a failed write leaves
// the earlier layout file as it was. Returns false after logging on failure; version and
// layoutTime keep their new values even then.
bool LayoutData::Save(int32_t level, int32_t time) {
    // Both must be set before ToJson runs, as it writes the members.
    version = Version;
    layoutTime = time;
    std::filesystem::path path = FilePath(level);
    std::filesystem::path temp = path;
    temp += ".tmp";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    bool written = false;
    if (!ec) {
        // The inner block closes the stream before the rename; some platforms refuse to rename a
        // file that is still open.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << ToJson();
        // Buffered output can fail as late as the flush, so the stream's state is read only after
        // it.
        out.flush();
        written = static_cast<bool>(out);
    }
    if (written) std::filesystem::rename(temp, path, ec);
    if (!written || ec) {
        // Clears away a partial temporary file. Its own outcome doesn't matter, so ec is simply
        // reused.
        std::filesystem::remove(temp, ec);
        engine::Log::Error("Layout save failed: " + path.string());
        return false;
    }
    engine::Log::Info("Saved layoutKeys count: " + std::to_string(layoutKeys.size()));
    engine::Log::Info("Saved layoutSlots count: " + std::to_string(layoutSlots.size()));
    engine::Log::Info("Saved layoutPlates count: " + std::to_string(layoutPlates.size()));
    engine::Log::Info("Saved layoutGuides count: " + std::to_string(layoutGuides.size()));
    return true;
}

// Everything is read into a local first, so on failure the layout held here is unchanged.
bool LayoutData::Load(int32_t level) {
    LayoutData read;
    try {
        read = ReadFile(level);
    } catch (const LayoutError& e) {
        engine::Log::Error(e.what());
        return false;
    }
    Adopt(std::move(read));
    return true;
}

// Takes the lists, version and time but keeps this object's LastSaveFile. The counts are logged
// after the moves, from the members, because the lists in read have been moved out by then.
void LayoutData::Adopt(LayoutData read) {
    layoutGuides = std::move(read.layoutGuides);
    layoutPlates = std::move(read.layoutPlates);
    layoutSlots = std::move(read.layoutSlots);
    layoutKeys = std::move(read.layoutKeys);
    version = read.version;
    layoutTime = read.layoutTime;
    engine::Log::Info("Loaded layoutKeys count: " + std::to_string(layoutKeys.size()));
    engine::Log::Info("Loaded layoutSlots count: " + std::to_string(layoutSlots.size()));
    engine::Log::Info("Loaded layoutPlates count: " + std::to_string(layoutPlates.size()));
    engine::Log::Info("Loaded layoutGuides count: " + std::to_string(layoutGuides.size()));
}

}  // namespace CasualGame::DrellBoltrun
