-- Run by play-chord-scene.sh through ardour7-lua, after a first line that sets SESSION_DIR.
-- Makes a session with one MIDI track that plays the instrument's VST3 into the master bus.
AudioEngine:set_backend ("JACK", "", "")
create_session (SESSION_DIR, "scene", 48000)
local instrument = ARDOUR.LuaAPI.new_plugin_info ("Plinkmoor", ARDOUR.PluginType.VST3)
if instrument:isnil () then
    print ("NO-PLUGIN")
    os.exit (1)
end
Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
    true, instrument, nil, nil, 1, "Inst", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
Session:save_state ("", false, false, false, false, false)
close_session ()
