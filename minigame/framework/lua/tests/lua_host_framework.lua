-- A Lua-host mini-game in miniature: installs the root's creation function, which builds the
-- instance of each LuaMono's class, injects the object's LuaData values and binds its event
-- forwarders. What reached Lua is kept in `seen`.
local Lib = Native.CasualGame.lib_Vorlane
local Types, Engine = Lib.LuaTypes, Native.Engine

local Forwarders = {
    'LuaMonoEvent_Animator', 'LuaMonoEvent_Application', 'LuaMonoEvent_DrawGizmo',
    'LuaMonoEvent_Joint', 'LuaMonoEvent_Mouse', 'LuaMonoEvent_OnCollideStay',
    'LuaMonoEvent_OnCollideStay2D', 'LuaMonoEvent_OnTriggerStay', 'LuaMonoEvent_OnTriggerStay2D',
    'LuaMonoEvent_Particle', 'LuaMonoEvent_PointerClick', 'LuaMonoEvent_PointerDrag',
    'LuaMonoEvent_PointerMove', 'LuaMonoEvent_Render', 'LuaMonoEvent_RenderImageOpaque',
    'LuaMonoEvent_Visibility', 'LuaMonoEvent_VectorShapeDrawer',
}

seen = { created = {}, events = {} }
local function note(...)
    seen.events[#seen.events + 1] = table.concat({ ... }, ':')
end

local Classes = {}

local Zone = { _DefineList = {
    { name = 'speed', type = Types.Float },
    { name = 'tint', type = Engine.Color },
    { name = 'label', type = Types.String },
    { name = 'spot', type = Engine.Vector3 },
    { name = 'target', type = Engine.SceneObject },
} }
Zone.__index = Zone
function Zone:OnTriggerStay(other)
    self.stays = (self.stays or 0) + 1
    self.lastOther = other.gameObject.name
end
function Zone:OnApplicationPause(paused) note('pause', tostring(paused)) end
function Zone:OnApplicationFocus(focused) note('focus', tostring(focused)) end
Classes.Zone = Zone

local Button = { _DefineList = { { name = 'clicks', type = Types.Int32 } } }
Button.__index = Button
function Button:OnPointerClick(data)
    self.clicks = self.clicks + 1
    note('click', self.gameObject.name, tostring(math.floor(data.position.x)))
end
Classes.Button = Button

local function CreateLuaComponent(go)
    local mono = Lib.LuaMonoExt.GetLuaMono(go)
    local instance = setmetatable({ gameObject = go }, Classes[mono.luaName])
    mono.luaComp = instance
    seen.created[#seen.created + 1] = go.name
    local data = mono.luaData
    if data then data:InitLua(instance) end
    if mono.hasLuaMonoEvent then
        for _, name in ipairs(Forwarders) do
            local forwarder = go:GetComponent('CasualGame.lib_Vorlane.' .. name)
            if forwarder then forwarder:Bind(mono) end
        end
    end
end

Lib.TamskG.TamskGame.Instance().createLuaComponentDel = CreateLuaComponent
