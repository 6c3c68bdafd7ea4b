#pragma once
// A TVelReg for the copier's name on a prefix of the test case's own.
#include "components/registry/TVelReg.h"
#include "tests/platform/win/prefix/PrefixFixture.h"

class VelRegTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        reg.SetProgrammname("Velmora Copier");
    }
    TVelReg reg;
};
