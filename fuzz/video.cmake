# The video adapter layer over the PC model: random sequences of mode
# switches, fills, cursor, page and shape calls on every machine profile.
ke_fuzz_target(fuzz_video video_fuzz.cpp toolkit ke_pc)
