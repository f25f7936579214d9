#!/usr/bin/env node
'use strict';
// One driver of tests/run-differential: runs one program on its share of
// the inputs, each under 87=N and under 87=y, each in a fresh directory of
// its own holding a copy of the input as "tolve.in", standard input and
// standard error on /dev/null, and leaves behind, per run,
//   OUT/<value of 87>/<input's name>/tolve.out   ("(none)" when not made)
//                                    /stdout
//                                    /status     (the exit status)
// for one comparison of two such trees.
//
//   run-inputs.js --inputs LIST --out OUT [--shard I/J] [--keep DIR]
//                 [--probe PROBE] [--in-process K] -- WORD...
//
// WORD... is the program's command line, its last word the program. LIST
// names the inputs, one path a line; the driver takes those whose place in
// it is I modulo J.
//
// --keep DIR: runs are kept in DIR by the input's bytes and the value of
// 87, and a run kept there is taken from it instead of made again: the
// caller names a DIR for one program alone.
//
// --probe PROBE: first the arithmetic probe built for the program's host is
// started as the program is (the words before it, or in this process),
// under 87=N and 87=y, and must find the entry it was started with; a
// command that drops it would run one arithmetic twice, unseen.
//
// --in-process K: the program is a WebAssembly module and its command the
// Node runner's: every K-th input (from the first) is run through the
// command, every other one in this process over the runner's own WASI
// layer, with the environment, arguments and granted directory the runner
// would give it, which spares a start of Node per run.
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const childProcess = require('node:child_process');

const VALUES = ['N', 'y'];
const RESULT_FILES = ['tolve.out', 'stdout', 'status'];

function fail(message) {
    process.stderr.write(`run-inputs.js: ${message}\n`);
    process.exit(2);
}

function parseArguments(argv) {
    const options = { shard: 0, shards: 1, keep: null, probe: null, inProcess: 0, command: [] };
    for (let at = 0; at < argv.length; ++at) {
        const name = argv[at];
        if (name === '--') {
            options.command = argv.slice(at + 1);
            break;
        }
        const value = argv[++at];
        if (value === undefined) {
            fail(`${name} wants a value`);
        }
        if (name === '--inputs') {
            options.inputs = value;
        } else if (name === '--out') {
            options.out = value;
        } else if (name === '--shard') {
            const match = /^(\d+)\/(\d+)$/.exec(value);
            if (!match || Number(match[1]) >= Number(match[2])) {
                fail(`--shard ${value}: I/J with I < J`);
            }
            options.shard = Number(match[1]);
            options.shards = Number(match[2]);
        } else if (name === '--keep') {
            options.keep = value;
        } else if (name === '--probe') {
            options.probe = value;
        } else if (name === '--in-process') {
            options.inProcess = Number(value);
            if (!Number.isInteger(options.inProcess) || options.inProcess < 1) {
                fail(`--in-process ${value}: a whole number from 1`);
            }
        } else {
            fail(`unknown option ${name}`);
        }
    }
    if (!options.inputs || !options.out || options.command.length === 0) {
        fail('usage: run-inputs.js --inputs LIST --out OUT [--shard I/J] [--keep DIR] '
            + '[--probe PROBE] [--in-process K] -- WORD...');
    }
    return options;
}

// The driver's own environment, every entry as the process has it (the
// runner's reading, which keeps the entry 87 that process.env hides),
// without an entry 87: each run gets the one it is made under.
function baseEnvironment() {
    const { processEnvironment } = require('../../node/lib/run.js');
    return processEnvironment().filter((entry) => !entry.toString('latin1').startsWith('87='));
}

function environmentUnder(base, value) {
    return [...base, Buffer.from(`87=${value}`)];
}

// A child's environment as spawn takes it: an object, later names winning.
function environmentObject(entries) {
    const object = {};
    for (const entry of entries) {
        const text = entry.toString('latin1');
        const equals = text.indexOf('=');
        if (equals > 0) {
            object[text.slice(0, equals)] = text.slice(equals + 1);
        }
    }
    return object;
}

// Runs the command in `directory`, standard output into `stdoutPath`;
// returns the exit status, or 128 plus the signal's number as a shell
// gives it.
function runCommand(words, directory, environment, stdoutPath) {
    const output = fs.openSync(stdoutPath, 'w');
    try {
        const result = childProcess.spawnSync(words[0], words.slice(1), {
            cwd: directory,
            env: environment,
            stdio: ['ignore', output, 'ignore'],
        });
        if (result.error) {
            return 127;
        }
        if (result.signal) {
            return 128 + (require('node:os').constants.signals[result.signal] || 0);
        }
        return result.status;
    } finally {
        fs.closeSync(output);
    }
}

// The module in this process, as the runner's worker runs it
// (node/lib/module_worker.js): the directory granted, the arguments and
// the environment, the standard handles the run's own; its exit status.
class InProcessModule {
    constructor(modulePath) {
        const { Wasi, ProcessExit } = require('../../node/lib/wasi.js');
        this.Wasi = Wasi;
        this.ProcessExit = ProcessExit;
        this.modulePath = modulePath;
        this.module = new WebAssembly.Module(fs.readFileSync(modulePath));
        this.nullInput = fs.openSync('/dev/null', 'r');
        this.nullOutput = fs.openSync('/dev/null', 'w');
    }

    run(args, directory, environment, stdoutPath) {
        const output = fs.openSync(stdoutPath, 'w');
        const wasi = new this.Wasi({ args, env: environment, root: directory });
        // The standard handles: the layer gives the process's own, and
        // this process's are not the run's.
        const standard = [this.nullInput, output, this.nullOutput];
        for (let fd = 0; fd < 3; ++fd) {
            const handle = wasi.handles.get(fd);
            if (!handle || handle.kind !== 'stdio' || handle.hostFd !== fd) {
                fail('the WASI layer keeps its standard handles otherwise than this driver knows');
            }
            handle.hostFd = standard[fd];
        }
        try {
            const instance = new WebAssembly.Instance(this.module, { wasi_snapshot_preview1: wasi.wasiImport });
            wasi.setMemory(instance.exports.memory);
            instance.exports._start();
            return 0;
        } catch (error) {
            if (error instanceof this.ProcessExit) {
                return error.status;
            }
            if (error instanceof WebAssembly.RuntimeError) {
                return 134;
            }
            throw error;
        } finally {
            // What the end of a process would close.
            for (const handle of wasi.handles.values()) {
                if (handle.kind === 'file') {
                    fs.closeSync(handle.hostFd);
                }
            }
            fs.closeSync(output);
        }
    }
}

function removeTree(directory) {
    fs.rmSync(directory, { recursive: true, force: true });
}

// The probe under each value of 87, started the way the program is: it
// must say it was started with that value.
function proveSwitch(options, base, starts) {
    let proved = true;
    const scratch = fs.mkdtempSync(path.join(options.out, '.probe-'));
    for (const start of starts) {
        for (const value of VALUES) {
            const stdoutPath = path.join(scratch, 'said');
            const status = start.run([value], scratch, environmentUnder(base, value), stdoutPath);
            const said = fs.readFileSync(stdoutPath, 'latin1');
            process.stdout.write(`  ${start.name}: ${said}${said.endsWith('\n') ? '' : '\n'}`);
            if (status !== 0 || !said.startsWith(`passed: started with 87=${value},`)) {
                process.stderr.write(`the entry 87 does not reach a program started as ${start.name} is `
                    + `(probe status ${status})\n`);
                proved = false;
            }
        }
    }
    removeTree(scratch);
    return proved;
}

function main() {
    const options = parseArguments(process.argv.slice(2));
    const words = options.command;
    const programPath = words[words.length - 1];
    const prefix = words.slice(0, -1);
    const base = baseEnvironment();
    const inProcess = options.inProcess > 0 ? new InProcessModule(programPath) : null;

    // The ways a run starts: through the command, and in this process.
    const throughCommand = (program) => ({
        name: [...prefix, program].join(' '),
        run: (args, directory, environment, stdoutPath) => runCommand(
            [...prefix, program, ...args], directory, environmentObject(environment), stdoutPath),
    });
    const inThisProcess = (module, modulePath) => ({
        name: `${modulePath} in the driver's process`,
        run: (args, directory, environment, stdoutPath) => module.run(
            [modulePath, ...args], directory, environment, stdoutPath),
    });

    fs.mkdirSync(options.out, { recursive: true });
    if (options.probe) {
        const starts = [throughCommand(options.probe)];
        if (inProcess) {
            starts.push(inThisProcess(new InProcessModule(options.probe), options.probe));
        }
        process.exit(proveSwitch(options, base, starts) ? 0 : 1);
    }

    const program = throughCommand(programPath);
    const programInProcess = inProcess ? inThisProcess(inProcess, programPath) : null;
    const inputs = fs.readFileSync(options.inputs, 'utf8').split('\n').filter((line) => line !== '');
    const environments = Object.fromEntries(VALUES.map((value) => [value, environmentUnder(base, value)]));
    for (let index = options.shard; index < inputs.length; index += options.shards) {
        const input = inputs[index];
        const bytes = fs.readFileSync(input);
        const digest = crypto.createHash('sha256').update(bytes).digest('hex');
        const start = programInProcess && index % options.inProcess !== 0 ? programInProcess : program;
        for (const value of VALUES) {
            const directory = path.join(options.out, value, path.basename(input));
            const kept = options.keep ? path.join(options.keep, value, digest) : null;
            if (kept && fs.existsSync(path.join(kept, 'status'))) {
                fs.mkdirSync(directory, { recursive: true });
                for (const file of RESULT_FILES) {
                    fs.linkSync(path.join(kept, file), path.join(directory, file));
                }
                continue;
            }
            fs.mkdirSync(directory, { recursive: true });
            fs.writeFileSync(path.join(directory, 'tolve.in'), bytes);
            const status = start.run([], directory, environments[value], path.join(directory, 'stdout'));
            // What the run left besides its results goes, tolve.in with it.
            for (const name of fs.readdirSync(directory)) {
                if (name !== 'tolve.out' && name !== 'stdout') {
                    removeTree(path.join(directory, name));
                }
            }
            if (!fs.existsSync(path.join(directory, 'tolve.out'))) {
                fs.writeFileSync(path.join(directory, 'tolve.out'), '(none)\n');
            }
            fs.writeFileSync(path.join(directory, 'status'), `${status}\n`);
            if (kept) {
                // Made beside its place and moved there whole, so that a
                // run is kept entire or not at all.
                const making = `${kept}.${process.pid}`;
                fs.mkdirSync(making, { recursive: true });
                for (const file of RESULT_FILES) {
                    fs.linkSync(path.join(directory, file), path.join(making, file));
                }
                try {
                    fs.renameSync(making, kept);
                } catch (error) {
                    // Another driver kept the same bytes first.
                    if (error.code !== 'ENOTEMPTY' && error.code !== 'EEXIST') {
                        throw error;
                    }
                    removeTree(making);
                }
            }
        }
    }
}

main();
