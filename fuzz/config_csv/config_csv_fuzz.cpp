// Fuzz target: a configuration table read from arbitrary text, then every row written into a
// Lua table. Bad text may only raise ConfigError or engine::DataTableError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data_table.h"
#include "engine/log.h"
#include "luabridge/lua_env.h"
#include "tamskg/lua_host_mgrs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Lua::LuaEnv* env = [] {
        engine::Log::SetConsole(false);
        return new Lua::LuaEnv();
    }();
    using CasualGame::lib_Vorlane::ConfigError;
    using CasualGame::lib_Vorlane::ConfigMgr;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        engine::DataTable table = ConfigMgr::ConvertCSVtoDataTable(text);
        for (const auto& row : table.Rows())
            if (row.Size() != table.ColumnCount()) __builtin_trap();
        auto target = env->DoString("return {}")[0].As<Lua::LuaTable>();
        for (size_t i = 1; i < table.RowCount(); ++i) {
            try {
                ConfigMgr::SetLuaValue(table, static_cast<int32_t>(i), target);
            } catch (const ConfigError&) {
            }
        }
    } catch (const ConfigError&) {
    } catch (const engine::DataTableError&) {
    }
    return 0;
}
