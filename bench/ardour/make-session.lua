-- Run by play-chord-scene.sh through ardour7-lua, after a first line that sets SESSION_DIR and
-- TRACK. Makes a session with one MIDI track, named TRACK, that plays the instrument's VST3 into
-- the master bus; says CONNECTED once the track's outputs are connected and the session is saved.
AudioEngine:set_backend ("JACK", "", "")
create_session (SESSION_DIR, "scene", 48000)
local instrument = ARDOUR.LuaAPI.new_plugin_info ("Plinkmoor", ARDOUR.PluginType.VST3)
if instrument:isnil () then
    print ("NO-PLUGIN")
    os.exit (1)
end
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
    true, instrument, nil, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tracks:empty () then
    print ("NO-TRACK")
    os.exit (1)
end

-- Ardour connects a new track to the master bus from a thread of its own, which may not have run
-- when the session is saved: save only once each audio output is connected. The connections are
-- left to that thread first, since a JACK client's requests from two threads at once can garble
-- its channel to the server; an output still loose after 10 s is connected here.
local outputs = tracks:front ():output ()
local inputs = Session:master_out ():input ()
local channels = outputs:n_ports ():n_audio ()
local function master_input (channel)
    return inputs:audio (channel % inputs:n_ports ():n_audio ()):name ()
end
local function connected (channel)
    return outputs:audio (channel):connected_to (master_input (channel))
end
local function connected_within (tenths)
    for _ = 1, tenths do
        local loose = channels == 0
        for channel = 0, channels - 1 do
            loose = loose or not connected (channel)
        end
        if not loose then
            return true
        end
        ARDOUR.LuaAPI.usleep (100000)
    end
    return false
end
if not connected_within (100) then
    for channel = 0, channels - 1 do
        if not connected (channel) then
            outputs:audio (channel):connect (master_input (channel))
        end
    end
    if not connected_within (50) then
        print ("NOT-CONNECTED")
        os.exit (1)
    end
end
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("CONNECTED")
