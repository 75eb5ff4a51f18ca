-- Drives a headless Ardour 7 session with Vexo on a stereo track (run by ardour7-lua).
--
--   create SESSION_DIR NAME vst3|lv2 SECONDS [PARAMETER_NAME=VALUE ...]
--     Makes a 48 kHz session on the dummy audio backend, puts Vexo on a new stereo track, sets
--     the named parameters (Ardour's values: normalised for VST3), records a take of at least
--     SECONDS and saves. Prints "source PATH" for each channel of the take, left first.
--   inspect SESSION_DIR NAME [PARAMETER_NAME=VALUE ...]
--     Opens the saved session, prints "parameter NAME=VALUE" for each of Vexo's parameters as
--     Ardour sees them, then sets the named parameters and saves again (the plug-in writes its
--     state afresh).
--   automate SESSION_DIR NAME vst3|lv2 SAMPLE FROM TO [RAMP_SAMPLES]
--     Opens the saved session and writes automation of Vexo's Drive (Ardour's values: normalised
--     for VST3, plain for LV2): FROM until SAMPLE, then a straight line to TO, reached
--     RAMP_SAMPLES later (a jump, one sample later, without it). Sets the control to play its
--     automation and saves. Prints "point SAMPLE VALUE" for each point of the saved line.
-- Each mode prints "done" last: the tool exits 0 even when a script stops on an error.
--
-- Vexo is found by its identity (VST3 class ID, LV2 URI) among everything installed.

local vst3Id = "ABCDEF019182FAEB4D7277745665786F"
local lv2Uri = "https://marrowtone.example/plugins/vexo"
local sampleRate = 48000

local function fail (message)
	print ("FAILED: " .. message)
	os.exit (1)
end

local function startDummyEngine ()
	ARDOUR.config ():set_hide_dummy_backend (false)
	AudioEngine:set_backend ("None (Dummy)", "", "")
end

local function vexoOnTrack (track)
	local i = 0
	local processor = track:nth_plugin (i)
	while not processor:isnil () do
		if processor:name () == "Vexo" then
			return processor
		end
		i = i + 1
		processor = track:nth_plugin (i)
	end
	fail ("no Vexo on the track")
end

local function parameterIndex (plugin, name)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) and plugin:parameter_label (i) == name then
			return i
		end
	end
	fail ("Vexo has no parameter named " .. name)
end

local function applySettings (processor, settings)
	local plugin = processor:to_insert ():plugin (0)
	for _, setting in ipairs (settings) do
		local label, value = setting:match ("^(.-)=(.+)$")
		ARDOUR.LuaAPI.set_processor_param (processor, parameterIndex (plugin, label), tonumber (value))
	end
end

local function wantedPlugin (format)
	return format == "vst3" and { id = vst3Id, type = ARDOUR.PluginType.VST3 }
		or { id = lv2Uri, type = ARDOUR.PluginType.LV2 }
end

local function create (dir, name, format, seconds, settings)
	local wanted = wantedPlugin (format)

	if create_session (dir, name, sampleRate) == nil then
		fail ("cannot create the session")
	end

	local found = false
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		found = found or (info.type == wanted.type and info.unique_id == wanted.id)
	end
	if not found then
		fail ("Ardour does not list Vexo (" .. format .. ", " .. wanted.id .. ")")
	end

	local track = Session:new_audio_track (2, 2, nil, 1, "Audio", -1, ARDOUR.TrackMode.Normal, true):front ()
	-- Its automation in audio time, placed to the sample (Ardour 7.3 makes it musical by default,
	-- where a position is held to a tick: 12.5 samples at 120 bpm and 48 kHz).
	local processor = ARDOUR.LuaAPI.new_plugin_with_time_domain (Session, wanted.id, wanted.type,
		Temporal.TimeDomain.AudioTime, "")
	if processor:isnil () then
		fail ("Ardour cannot instantiate Vexo")
	end
	track:add_processor_by_index (processor, 0, nil, true)

	applySettings (processor, settings)

	-- The headless tool cannot import audio: record a take from the dummy backend, whose files
	-- the caller then overwrites with its own material.
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

	local wantedSamples = seconds * sampleRate
	for _ = 1, seconds * 40 do
		if Session:transport_sample () >= wantedSamples then
			break
		end
		ARDOUR.LuaAPI.usleep (100000)
	end

	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 100 do
		if not Session:transport_rolling () then
			break
		end
		ARDOUR.LuaAPI.usleep (100000)
	end
	Session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)

	local region = nil
	for r in track:playlist ():region_list ():iter () do
		region = r
	end
	if region == nil or region:length ():samples () < wantedSamples then
		fail ("the take is shorter than " .. seconds .. " s")
	end

	local audio = region:to_audioregion ()
	for c = 0, audio:n_channels () - 1 do
		print ("source " .. audio:source (c):to_filesource ():path ())
	end

	Session:save_state ("", false, false, false, false, false)
	close_session ()
	print ("done")
end

local function inspect (dir, name, settings)
	if load_session (dir, name) == nil then
		fail ("cannot open the session")
	end

	local processor = nil
	for track in Session:get_tracks ():iter () do
		processor = vexoOnTrack (track)
	end
	local plugin = processor:to_insert ():plugin (0)

	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
			print ("parameter " .. plugin:parameter_label (i) .. "=" .. ARDOUR.LuaAPI.get_processor_param (processor, i, true))
		end
	end

	applySettings (processor, settings)

	Session:save_state ("", false, false, false, false, false)
	close_session ()
	print ("done")
end

-- The insert of the given format's Vexo (found by its identity) on the session's tracks.
local function vexoInsert (format)
	local wanted = wantedPlugin (format)
	for track in Session:get_tracks ():iter () do
		local i = 0
		local processor = track:nth_plugin (i)
		while not processor:isnil () do
			local insert = processor:to_insert ()
			if not insert:isnil () then
				local plugin = insert:plugin (0)
				if plugin:get_info ().type == wanted.type and plugin:unique_id () == wanted.id then
					return insert
				end
			end
			i = i + 1
			processor = track:nth_plugin (i)
		end
	end
	fail ("the session holds no " .. format .. " Vexo")
end

-- The automation control of the parameter with the given name, among all that Ardour can automate
-- on the insert (VST3 parameters as plug-in controls, LV2 properties as property controls).
local function automationControl (insert, label)
	local automatable = insert:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () and control:desc ().label == label then
			return control
		end
	end
	fail ("Vexo has no automatable parameter named " .. label)
end

local function automate (dir, name, format, sample, from, to, rampSamples)
	if load_session (dir, name) == nil then
		fail ("cannot open the session")
	end

	local control = automationControl (vexoInsert (format), "Drive")
	local list = control:alist ()
	list:add (Temporal.timepos_t (0), from, false, false)
	list:add (Temporal.timepos_t (sample), from, false, false)
	list:add (Temporal.timepos_t (sample + math.max (1, rampSamples)), to, false, false)
	control:set_automation_state (ARDOUR.AutoState.Play)

	for point in list:events ():iter () do
		print ("point " .. point.when:samples () .. " " .. point.value)
	end

	Session:save_state ("", false, false, false, false, false)
	close_session ()
	print ("done")
end

startDummyEngine ()

local function settingsFrom (first)
	local settings = {}
	for i = first, #arg do
		settings[#settings + 1] = arg[i]
	end
	return settings
end

if arg[1] == "create" then
	create (arg[2], arg[3], arg[4], tonumber (arg[5]), settingsFrom (6))
elseif arg[1] == "inspect" then
	inspect (arg[2], arg[3], settingsFrom (4))
elseif arg[1] == "automate" then
	automate (arg[2], arg[3], arg[4], tonumber (arg[5]), tonumber (arg[6]), tonumber (arg[7]), tonumber (arg[8] or "0"))
else
	fail ("usage: create SESSION_DIR NAME vst3|lv2 SECONDS [NAME=VALUE ...] | inspect SESSION_DIR NAME [NAME=VALUE ...]"
		.. " | automate SESSION_DIR NAME vst3|lv2 SAMPLE FROM TO [RAMP_SAMPLES]")
end
