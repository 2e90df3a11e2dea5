# The tests that may take longer than the default limit, read by ctest after
# the discovered tests.
# Kills the update at hundreds of moments, each followed by a fresh start
# (two and a half minutes on a busy machine).
set_tests_properties(UpdateSwap.UpdateKilledAtRandomMomentsIsRecoveredByTheNextStart PROPERTIES TIMEOUT 900)
# Waits up to five minutes for a burst of journal entries.
set_tests_properties(JournalMonitor.EveryEntryIsOneRecordAcrossKillsOfTheMonitor PROPERTIES TIMEOUT 600)
