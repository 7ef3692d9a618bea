-- Builds and saves an Ardour session for the render test: one stereo track
-- with the test burst generator and then Velmora in the format asked for,
-- set to a program (by its preset name) and then to any parameter values.
-- Read from the environment:
--   VELMORA_SESSION_DIR, VELMORA_SESSION_NAME, VELMORA_RATE
--   VELMORA_FORMAT     LV2 or VST3
--   VELMORA_LV2_URI    the LV2 plug-in's URI
--   VELMORA_PROGRAM    a program name, or empty
--   VELMORA_SETTINGS   "id:label=value ..." with value normalised (0 .. 1);
--                      the LV2 takes it as a plain value in the property's
--                      range, the VST3 as it is, found by its label
local dir = os.getenv ("VELMORA_SESSION_DIR")
local name = os.getenv ("VELMORA_SESSION_NAME")
local rate = tonumber (os.getenv ("VELMORA_RATE") or "48000")
local format = os.getenv ("VELMORA_FORMAT")
local uri = os.getenv ("VELMORA_LV2_URI") or "urn:vorla:velmora"
local program = os.getenv ("VELMORA_PROGRAM") or ""
local settings = os.getenv ("VELMORA_SETTINGS") or ""

local function fail (message)
	print ("ardour_session.lua: " .. message)
	os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (dir, name, rate) then fail ("could not create the session") end

local tracks = Session:new_audio_track (2, 2, nil, 1, "velmora", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()

local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Velmora Test Burst")
if generator:isnil () then fail ("no generator script \"Velmora Test Burst\"") end
track:add_processor_by_index (generator, 0, nil, true)

local plugin
if format == "LV2" then
	plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
else
	plugin = ARDOUR.LuaAPI.new_plugin (Session, "Velmora", ARDOUR.PluginType.VST3, "")
end
if plugin:isnil () then fail ("Ardour found no " .. format .. " plug-in") end
track:add_processor_by_index (plugin, 1, nil, true)
local instance = plugin:to_insert ():plugin (0)

if program ~= "" then
	local preset = instance:preset_by_label (program)
	if not preset or not preset.valid then fail ("no program " .. program) end
	instance:load_preset (preset)
	ARDOUR.LuaAPI.usleep (300000)
end

local automatable = plugin:to_automatable ()
for id, label, value in settings:gmatch ("([%w]+):([^=]+)=([-%d.]+)") do
	local v = tonumber (value)
	local done = false
	if format == "LV2" then
		for parameter in automatable:all_automatable_params ():iter () do
			local control = automatable:automation_control (parameter, false)
			if control and not control:isnil () and control:name () == "property-" .. uri .. ":" .. id then
				local d = control:desc ()
				control:set_value (d.lower + v * (d.upper - d.lower), PBD.GroupControlDisposition.NoGroup)
				done = true
			end
		end
	else
		for j = 0, instance:parameter_count () - 1 do
			if instance:parameter_is_control (j) and instance:parameter_is_input (j) and instance:parameter_label (j) == label then
				ARDOUR.LuaAPI.set_processor_param (plugin, j, v)
				done = true
			end
		end
	end
	if not done then fail ("no parameter " .. id .. " (" .. label .. ")") end
end

-- The plug-in takes its new values on its next runs.
ARDOUR.LuaAPI.usleep (500000)
Session:save_state ("", false, false, false, false, false)

-- Every reference to the session's objects goes before the session does.
tracks, track, generator, plugin, instance, automatable = nil, nil, nil, nil, nil, nil
collectgarbage ()
close_session ()
print ("ardour_session.lua: saved " .. dir)
