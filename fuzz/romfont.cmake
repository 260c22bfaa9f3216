# The console-font reader the ROM fonts are generated from.
ke_fuzz_target(fuzz_psf psf_fuzz.cpp)
