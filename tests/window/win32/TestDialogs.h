// The test dialogs' ids, read by windres and by the tests.
#pragma once

#define IDD_FORM 200
#define IDD_PLAIN 201
#define IDC_FIELD 2001
#define IDC_WIDE 2002
#define IDC_LABEL 2003
#define IDC_CHOOSE 2004
#define IDI_TEST 300
