-- One function per NativeCallLua shape: each records what it was called with in `seen` and
-- returns what its shape returns.
seen = {}
local function rec(name, ...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    local t = type(v)
    if t == 'table' then
      if v.value then
        parts[#parts + 1] = 't:' .. v.value
      else
        parts[#parts + 1] = 'list:' .. table.concat(v, '/')
      end
    elseif t == 'userdata' then
      local ok, x = pcall(function() return v.x end)
      if ok and x then
        parts[#parts + 1] = string.format('v(%g,%g)', v.x, v.y)
      else
        local okp, p = pcall(function() return v.position end)
        parts[#parts + 1] = okp and p and string.format('pointer(%g,%g)', p.x, p.y) or 'object'
      end
    elseif t == 'function' then
      parts[#parts + 1] = 'fn'
    elseif t == 'number' then
      parts[#parts + 1] = string.format('%g', v)
    else
      parts[#parts + 1] = tostring(v)
    end
  end
  seen[name] = table.concat(parts, ',')
end

local shapes = {}
local function plain(name) shapes[name] = function(...) rec(name, ...) end end
for _, name in ipairs({
  'Action()', 'Action(object)', 'Action(object,object)', 'Action(string[])', 'Action(string)',
  'Action(string,object)', 'Action(double)', 'Action(float)', 'Action(Engine.EngineObject)',
  'Action(bool,int,string)', 'Action(bool)', 'Action(string,int,char)',
  'Action(bool,int,string,string)', 'Action(bool,int,int,string)', 'Action(int)',
  'Action(bool,string)', 'Action(LuaTable)', 'Engine.Application.LowMemoryCallback',
  'EventHandler(object,EventArgs)', 'UI.UIAction()', 'UI.UIAction(Vector2)',
  'UI.UIAction(Vector2,Vector2)', 'UI.UIAction(bool)', 'UI.UIAction(int)',
  'UI.UIAction(int,bool)', 'UI.UIAction(float)', 'UI.UIAction(string)', 'Action(int,int,string)',
  'Action(int,int,string,string,string)', 'UI.UIAction(Engine.Collision)',
  'UI.UIAction(Engine.Collision2D)', 'UI.UIAction(Engine.Collider)',
  'UI.UIAction(Engine.Collider2D)', 'UI.UIAction(UI.PointerEventData)',
  'UI.UIAction(UI.BaseEventData)',
  'Action(string,Action(Engine.EngineObject))', 'Action(string,object[])',
}) do plain(name) end

shapes['Func(double,double)->double'] = function(a, b) rec('Func(double,double)->double', a, b) return a * b end
shapes['Func(bool,int)->string'] = function(a, b) rec('Func(bool,int)->string', a, b) return 'r' .. b end
shapes['Action(Engine.AnimationEvent)'] = function(e)
  rec('Action(Engine.AnimationEvent)', e.functionName .. ':' .. e.intParameter) end
shapes['Engine.Routine'] = function()
  rec('Engine.Routine', 'first') coroutine.yield() rec('Engine.Routine', 'second') end
shapes['Func()->bool'] = function() rec('Func()->bool') return true end
shapes['Func(object)->int'] = function(a) rec('Func(object)->int', a) return 42 end
shapes['Lua.CustomLoader'] = function(name) rec('Lua.CustomLoader', name) return 'return 1' end
shapes['UI.InputField.OnValidateInput'] = function(text, pos, c)
  rec('UI.InputField.OnValidateInput', text, pos, c) return c + 1 end
shapes['Func(LuaTable)->LuaTable'] = function(t)
  rec('Func(LuaTable)->LuaTable', t) return { value = 'out:' .. t.value } end

shapes['Async.Callback'] = function(r)
  rec('Async.Callback', r.IsCompleted, r.CompletedSynchronously, r.AsyncState) end
shapes['Web.CertificateCheck'] = function(c)
  rec('Web.CertificateCheck', c.host, c.subject) return c.issuer == 'CN=Test Authority' end
shapes['Action(Web.WebRequest)'] = function(r)
  rec('Action(Web.WebRequest)', r:Url(), r:GetMethod() == Native.Web.Method.Post, r:IsDone(),
      r:ResponseCode(), r:Error() == '') end

-- Tables standing in for an async result, a mini-game and a Lua-driven object.
shapes['Async.Result'] = { IsCompleted = true, CompletedSynchronously = false, AsyncState = 'job' }
shapes['Drell.IFGame'] = {
  Pause = function(self) self.paused = true rec('Drell.IFGame', 'Pause') end,
  State = function(self) return self.paused and 3 or 2 end,
}
shapes['Drell.MiniGameBase.ILuaSceneObject'] = {
  Update = function(self) rec('Drell.MiniGameBase.ILuaSceneObject', 'Update') end,
}

-- A function kept in a table, taken as callable (object, object).
holder = { fn = function(a, b) seen.holder = a .. '+' .. b end }

return shapes
