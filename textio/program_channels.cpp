// Input and Output as start-up and the termination sequence see them.
#include "textio/program_channels.h"

#include "textio/text_channel.h"

namespace tolve {

namespace {

void ClearBoth() {
    Input = TextChannel{};
    Output = TextChannel{};
}

void OpenStandard() {
    BindName(Input, "");
    OpenForReading(Input);
    BindName(Output, "");
    OpenForWriting(Output);
}

void CloseBoth() {
    CloseChannel(Input);
    CloseChannel(Output);
}

}  // namespace

const StandardChannels ProgramChannels{ClearBoth, OpenStandard, CloseBoth};

}  // namespace tolve
