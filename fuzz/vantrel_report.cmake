# The reports drawn from two random scripts (expected and run).
ke_fuzz_target(fuzz_vantrel_report vantrel_report_fuzz.cpp ke_vantrel_report)
