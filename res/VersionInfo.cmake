# The version record: the one place that holds the program's version and
# names. Read before project(), so the build's version is this one too.
set(BRINDLEWICK_VERSION 1.0.0.1)
set(BRINDLEWICK_FILE_DESCRIPTION "Brindlewick MFC Application")
set(BRINDLEWICK_INTERNAL_NAME "Brindlewick")
set(BRINDLEWICK_PRODUCT_NAME "Brindlewick Application")
set(BRINDLEWICK_COMPANY_NAME "")
set(BRINDLEWICK_LANGUAGE "en-US") # U.S. English
set(BRINDLEWICK_FILE_TYPE "application")
