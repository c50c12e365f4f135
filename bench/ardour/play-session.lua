-- Run by play-chord-scene.sh through ardour7-lua, after a first line that sets SESSION_DIR and
-- SECONDS. Loads the session, says READY once the instrument had time to read its sounds, then
-- prints the engine's DSP load once a second.
AudioEngine:set_backend ("JACK", "", "")
load_session (SESSION_DIR, "scene")
ARDOUR.LuaAPI.usleep (3000000)
print ("READY")
io.stdout:flush ()
for second = 1, SECONDS do
    ARDOUR.LuaAPI.usleep (1000000)
    print (string.format ("second %d dsp %.1f", second, AudioEngine:get_dsp_load ()))
    io.stdout:flush ()
end
close_session ()
