#!/usr/bin/env node
'use strict';
// tolve, the WebAssembly program beside this package's code, run by Node:
// reads tolve.in and writes tolve.out in the current directory.
//
// The user breaks are taken before anything is loaded: from this line on a
// break ends the run with 255 and no message (lib/run.js), never by the
// signal.
const heldBreaks = [];
const holdBreak = (signal) => heldBreaks.push(signal);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, holdBreak);
}
const [breakStage, breakSignal = 'SIGINT'] = (process.env.TOLVE_RUNNER_BREAK_AT || '').split(':');
if (breakStage === 'start') {
    process.kill(process.pid, breakSignal);
}
const path = require('node:path');
const { runModule } = require('../lib/run.js');

runModule(path.join(__dirname, '..', 'tolve.wasm'), ['tolve', ...process.argv.slice(2)], {
    heldBreaks, holdBreak, baselineOnly: true,
});
