"""Helpers shared by the test suites (test-file writers)."""
