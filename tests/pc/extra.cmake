# The probe recordings replayed by probe_test.cpp (see tests/pc/probes/regen.sh).
target_compile_definitions(test_pc PRIVATE KE_PROBE_DUMPS="${CMAKE_SOURCE_DIR}/tests/pc/probes/dumps")
