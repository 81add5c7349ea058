// Type and field registration of the level classes.
#include "holvi/holvi_level_types.h"

#include "engine/type_registry.h"
#include "holvi/camera_mgr.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_level_csv.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_level_parts.h"
#include "holvi/holvi_level_wall.h"
#include "holvi/holvi_play_types.h"
#include "holvi/holvi_tamsk_level.h"
#include "holvi/holvi_tamsk_level_part.h"
#include "holvi/moving_obstacles.h"
#include "physics3d/physics.h"
#include "render/render_types.h"
#include "spline/spline_computer.h"
#include "spline/spline_mesh.h"
#include "tamskg/effects/image_effects.h"
#include "tamskg/framework_types.h"
#include "tamskg/pool_mgr.h"
#include "tamskg/refer.h"

namespace CasualGame::Holvi {

namespace {

using engine::TypeRegistry;
using Parts = TamskGShared::UDictionary<int32_t, engine::Handle<HolviTamskLevelPart>>;

// A spline's points with its closed flag, set as one field so the loop closes after the points
// are in, whatever order a description lists fields in.
struct SplinePath {
    std::vector<spline::SplinePoint> points;
    bool closed = false;
};

// Makes splines describable: point and path records first, then the component whose path field
// uses them.
void RegisterSplineTypes() {
    using spline::SplineComputer;
    // If the component is already registered, the whole set is skipped, its records included.
    if (TypeRegistry::Find("SplineComputer")) return;
    TypeRegistry::RegisterRecord<spline::SplinePoint>("SplinePoint")
        .Field("position", &spline::SplinePoint::position)
        .Field("normal", &spline::SplinePoint::normal)
        .Field("tangent", &spline::SplinePoint::tangent)
        .Field("tangent2", &spline::SplinePoint::tangent2);
    TypeRegistry::RegisterRecord<SplinePath>("SplinePath")
        .Field("points", &SplinePath::points)
        .Field("closed", &SplinePath::closed);
    // Plain members are registered by pointer, while sampleMode and path go through functions
    // because the component exposes them by getter and setter.
    TypeRegistry::Register<SplineComputer>("SplineComputer")
        .Field("type", &SplineComputer::type)
        .Field("sampleRate", &SplineComputer::sampleRate)
        .Field(
            "sampleMode", engine::FieldType{engine::FieldKind::Int},
            [](const engine::Component& c) {
                // The enum travels as a 64-bit integer, so the description holds its number rather
                // than its name.
                return engine::FieldValue(
                    int64_t(static_cast<const SplineComputer&>(c).GetSampleMode()));
            },
            [](engine::Component& c, const engine::FieldValue& v) {
                // The number is cast straight back to the enum, so a description must use the
                // value of an existing mode.
                static_cast<SplineComputer&>(c).SetSampleMode(spline::SampleMode(v.As<int64_t>()));
            })
        .Field(
            "path",
            engine::FieldType{engine::FieldKind::Record, engine::FieldKind::Int, "SplinePath"},
            [](const engine::Component& c) {
                // Reading packs points and flag into a temporary SplinePath, then turns that into
                // a record. Points are taken in local space, matching the setter, so a path read
                // from one spline keeps its shape when written to another placed elsewhere.
                const auto& sc = static_cast<const SplineComputer&>(c);
                SplinePath path{sc.GetPoints(spline::Space::Local), sc.IsClosed()};
                return engine::FieldValue(engine::detail::RecordOf(typeid(SplinePath)).Read(&path));
            },
            [](engine::Component& c, const engine::FieldValue& v) {
                auto& sc = static_cast<SplineComputer&>(c);
                SplinePath path;
                // The record is unpacked into a plain SplinePath first, so the spline itself is
                // changed only by the calls below.
                engine::detail::RecordOf(typeid(SplinePath))
                    .Write(&path, v.As<engine::RecordValue>());
                // The points must be in before Close or Break. Break is called only on a spline
                // that is closed, so writing an open path to an open spline changes just its
                // points.
                sc.SetPoints(std::move(path.points), spline::Space::Local);
                if (path.closed)
                    sc.Close();
                else if (sc.IsClosed())
                    sc.Break();
            });
    // No fields are described: the wall builder sets channel 0 when it builds.
    TypeRegistry::Register<spline::SplineMesh>("SplineMesh");
}

// The order carries meaning: records come before the components holding them, such as
// SplineComputerPair before HolviLevelCSV, and a base class before its derived class. Keep to this
// when adding a type.
void Register() {
    // Engine types first, so fields naming them find them under their own names.
    engine::RegisterPhysics3DTypes();
    render::RegisterTypes();
    TamskGShared::RegisterFrameworkTypes();
    TamskGShared::RegisterImageEffectTypes();
    RegisterSplineTypes();
    // This record may already be registered, so it is looked up by name first. Both
    // HolviTamskLevel and HolviColorMgr below use it.
    if (!TypeRegistry::FindRecord("CasualGame.Holvi.HolviColorPair"))
        TypeRegistry::RegisterRecord<HolviColorPair>("CasualGame.Holvi.HolviColorPair")
            .Field("groundColor", &HolviColorPair::groundColor)
            .Field("wallHitColor", &HolviColorPair::wallHitColor)
            .Field("ballColor", &HolviColorPair::ballColor)
            .Field("lightColor", &HolviColorPair::lightColor);
    TypeRegistry::RegisterRecord<HolviLevelConfig>("CasualGame.Holvi.HolviLevelConfig")
        .Field("fragmentIndex", &HolviLevelConfig::fragmentIndex);

    TypeRegistry::Register<HolviLevel_Hole, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Hole")
        .Field("holeFallOnTriggerEnter", &HolviLevel_Hole::holeFallOnTriggerEnter)
        .Field("holeAreaOnTriggerEnter", &HolviLevel_Hole::holeAreaOnTriggerEnter);
    // These are the two triggers whose events HolviLevel_Up::Awake subscribes to. They need to be
    // set by then, as an empty one is passed over and not hooked up later.
    TypeRegistry::Register<HolviLevel_Up, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Up")
        .Field("tri", &HolviLevel_Up::tri)
        .Field("tri2", &HolviLevel_Up::tri2);
    // Registered without fields, so a description can name the component but has nothing to set on
    // it.
    TypeRegistry::Register<HolviLevel_Frag, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Frag");
    TypeRegistry::Register<HolviLevel_SteepHill, TamskG::TamskMono>(
        "CasualGame.Holvi.HolviLevel_SteepHill");

    TypeRegistry::Register<HolviTamskLevelPart, TamskG::TamskMono>(
        "CasualGame.Holvi.HolviTamskLevelPart")
        .Field("index", &HolviTamskLevelPart::index);
    // The base of HolviTamskLevel, registered first because the next registration names it as
    // parent.
    TypeRegistry::Register<TamskLevel, TamskG::TamskMono>("CasualGame.Holvi.TamskLevel")
        .Field("levelPrefix", &TamskLevel::levelPrefix)
        .Field("levelIndex", &TamskLevel::levelIndex);
    // On the level template, LoadLevel overwrites colorPair and levelConfig, so values described
    // for these two last only until a level is loaded.
    TypeRegistry::Register<HolviTamskLevel, TamskLevel>("CasualGame.Holvi.HolviTamskLevel")
        .Field("colorPair", &HolviTamskLevel::colorPair)
        .Field("levelConfig", &HolviTamskLevel::levelConfig)
        .Field("height", &HolviTamskLevel::height)
        .Field("groundColor", &HolviTamskLevel::groundColor)
        .Field("groundEmissionColor", &HolviTamskLevel::groundEmissionColor);

    // The levelParts dictionary is described as two fields, each reached through the member and
    // then its inner list: keyData for the integer keys and valueData for the part handles.
    // Entries belong together by position, so both lists need the same length and order.
    TamskG::RegisterManager<HolviLevelMgr>("CasualGame.Holvi.HolviLevelMgr")
        .Field("levelParts.keyData", &HolviLevelMgr::levelParts, &Parts::keyData)
        .Field("levelParts.valueData", &HolviLevelMgr::levelParts, &Parts::valueData)
        .Field("curLevelPrefab", &HolviLevelMgr::curLevelPrefab)
        .Field("bgPartPrefab", &HolviLevelMgr::bgPartPrefab)
        .Order(TamskGShared::kOrderManager);
    // Guarded by a lookup like the colour record, since the entry type may be registered already.
    // It takes kOrderEntry, whereas the managers here share kOrderManager.
    if (!TypeRegistry::Find("CasualGame.Holvi.TamskG.TamskGameEntry"))
        TypeRegistry::Register<TamskG::TamskGameEntry, TamskG::TamskMono>(
            "CasualGame.Holvi.TamskG.TamskGameEntry")
            .Order(TamskGShared::kOrderEntry);
    // HolviLevelMgr::LoadLevel gets its colour pair from this manager, and leaves the template's
    // colours alone if there is none.
    TamskG::RegisterManager<HolviColorMgr>("CasualGame.Holvi.HolviColorMgr")
        .Field("colorPairs", &HolviColorMgr::colorPairs)
        .Order(TamskGShared::kOrderManager);
    TamskG::RegisterManager<CameraMgr>("CasualGame.Holvi.CameraMgr")
        .Field("mainCam", &CameraMgr::mainCam)
        .Field("uiCam", &CameraMgr::uiCam)
        .Field("fpsSsao1", &CameraMgr::fpsSsao1)
        .Field("fpsSsao2", &CameraMgr::fpsSsao2)
        .Field("fpsBloom1", &CameraMgr::fpsBloom1)
        .Field("fpsBloom2", &CameraMgr::fpsBloom2)
        .Order(TamskGShared::kOrderManager);
    // The strings are the names a description has to use, so renaming a C++ member must leave its
    // string unchanged or existing descriptions no longer match.
    TypeRegistry::Register<CObjectPingPong>("CasualGame.Holvi.CObjectPingPong")
        .Field("time", &CObjectPingPong::time)
        .Field("ScaleOnOff", &CObjectPingPong::ScaleOnOff)
        .Field("XScaleOnOff", &CObjectPingPong::XScaleOnOff)
        .Field("YScaleOnOff", &CObjectPingPong::YScaleOnOff)
        .Field("ZScaleOnOff", &CObjectPingPong::ZScaleOnOff)
        .Field("PositionOnOff", &CObjectPingPong::PositionOnOff)
        .Field("ScaleStartTime", &CObjectPingPong::ScaleStartTime)
        .Field("PositionStartTime", &CObjectPingPong::PositionStartTime)
        .Field("startPos", &CObjectPingPong::startPos)
        .Field("endPos", &CObjectPingPong::endPos);
    TypeRegistry::Register<CObjectRotate>("CasualGame.Holvi.CObjectRotate")
        .Field("m_fXRotateSpeed", &CObjectRotate::m_fXRotateSpeed)
        .Field("m_fYRotateSpeed", &CObjectRotate::m_fYRotateSpeed)
        .Field("m_fZRotateSpeed", &CObjectRotate::m_fZRotateSpeed);
    RegisterHolviPlayTypes();  // the wall type the builder names
    // The fields play two roles. scaler, the collide types, sampleMode, isClosed and sc are what a
    // build starts from; sm, renders and filters are handles the builds store, so values described
    // for them may be replaced as soon as GenerateCore runs.
    TypeRegistry::RegisterRecord<SplineComputerPair>("CasualGame.Holvi.SplineComputerPair")
        .Field("scaler", &SplineComputerPair::scaler)
        .Field("collideType", &SplineComputerPair::collideType)
        .Field("wallCollideType", &SplineComputerPair::wallCollideType)
        .Field("sampleMode", &SplineComputerPair::sampleMode)
        .Field("isClosed", &SplineComputerPair::isClosed)
        .Field("sc", &SplineComputerPair::sc)
        .Field("sm", &SplineComputerPair::sm)
        .Field("renders", &SplineComputerPair::renders)
        .Field("filters", &SplineComputerPair::filters);
    // HolviLevelCSV::Awake rebuilds every pair in scpList, so the splines, mesh, material and
    // meshPrefab described here have to be in place before it runs. Without meshPrefab no box
    // walls are made.
    TypeRegistry::Register<HolviLevelCSV, TamskG::TamskMono>("CasualGame.Holvi.HolviLevelCSV")
        .Field("svgSize", &HolviLevelCSV::svgSize)
        .Field("svg", &HolviLevelCSV::svg)
        .Field("phyMat", &HolviLevelCSV::phyMat)
        .Field("mesh", &HolviLevelCSV::mesh)
        .Field("mat", &HolviLevelCSV::mat)
        .Field("meshPrefab", &HolviLevelCSV::meshPrefab)
        .Field("defaultScaler", &HolviLevelCSV::defaultScaler)
        .Field("scpList", &HolviLevelCSV::scpList);
    // Pools from templates of the same description: "poolRefer.list" stands for the pool
    // asset's list, one pool per template, named after it.
    TamskG::RegisterManager<TamskG::TamskPoolMgr>("CasualGame.Holvi.TamskG.TamskPoolMgr")
        .Field(
            "poolRefer.list",
            engine::FieldType{engine::FieldKind::List, engine::FieldKind::ObjectRef},
            [](const engine::Component& c) {
                // Reads the pool asset's list as plain object handles. Without an asset the result
                // is an empty list rather than an error.
                engine::FieldList list;
                if (const auto& refer = static_cast<const TamskG::TamskPoolMgr&>(c).poolRefer)
                    for (const auto& element : refer->list)
                        list.emplace_back(engine::ObjectHandle(element.As<engine::SceneObject>()));
                return engine::FieldValue(std::move(list));
            },
            [](engine::Component& c, const engine::FieldValue& v) {
                // Builds a fresh list and swaps it in at the end, so the previous one is never
                // changed while being read or by this write. Elements that are not object handles
                // are dropped: three elements with one of another kind give two templates, and
                // later ones move up.
                auto refer = std::make_shared<Refer::TamskReferSo>();
                for (const auto& element : v.As<engine::FieldList>())
                    if (element.Is<engine::ObjectHandle>())
                        refer->list.emplace_back(element.As<engine::ObjectHandle>());
                static_cast<TamskG::TamskPoolMgr&>(c).poolRefer = std::move(refer);
            })
        .Field("poolDefaultParent", &TamskG::TamskPoolMgr::poolDefaultParent)
        .Order(TamskGShared::kOrderManager);
    // The levelConfigs list that LoadLevel and GenLevel check their index against is not a
    // described field; only the level text fields are. It has to be filled before either is
    // called, or every index is reported as unknown.
    TamskG::RegisterManager<ConfigMgr>("CasualGame.Holvi.ConfigMgr")
        .Field("ballDrag1", &ConfigMgr::ballDrag1)
        .Field("ballDrag2", &ConfigMgr::ballDrag2)
        .Field("ballFireForce", &ConfigMgr::ballFireForce)
        .Field("balMaxFire", &ConfigMgr::balMaxFire)
        .Field("ballBounceForce", &ConfigMgr::ballBounceForce)
        .Field("heartSize", &ConfigMgr::heartSize)
        .Field("ballGravity", &ConfigMgr::ballGravity)
        .Field("holeAreaGravity", &ConfigMgr::holeAreaGravity)
        .Field("holeEdgeGravity", &ConfigMgr::holeEdgeGravity)
        .Field("holeEdgeAcc", &ConfigMgr::holeEdgeAcc)
        .Field("levelPartHeight", &ConfigMgr::levelPartHeight)
        .Field("maxLevel", &ConfigMgr::maxLevel)
        .Field("gameVersion", &ConfigMgr::gameVersion)
        .Field("levelCfgTextArr", &ConfigMgr::levelCfgTextArr)
        .Field("levelCfgText", &ConfigMgr::levelCfgText)
        .Order(TamskGShared::kOrderManager);
}

}  // namespace

void RegisterHolviLevelTypes() {
    // The static's initialiser runs Register on the first call only; the comma expression then
    // yields true. Later calls do nothing, which matters because many registrations in Register
    // have no lookup of their own and would otherwise be repeated. Initialisation of a local
    // static is also guarded by the language when several threads arrive at once.
    static const bool done = (Register(), true);
    (void)done;
}

}  // namespace CasualGame::Holvi
