// What a run came to, as the summary, the table and results.csv tell it.
// A run is { state: 'waiting' | 'running' | 'not run' | 'done', result,
// out }; a finished run's result is { status, crash, stdout, stopped },
// `crash` a text when the module itself failed (then `status` means
// nothing), and `out` the run's tolve.out, undefined when it has none.

// The three digits of "Runtime error 207 at ...", as a number, or null.
function messageErrorNumber(stdout) {
    const found = /^Runtime error (\d{3}) at /.exec(new TextDecoder('latin1').decode(stdout));
    return found ? Number(found[1]) : null;
}

// The runs by how they ended, kept up to date one finished run at a time.
class Tally {
    constructor(total) {
        this.total = total;
        this.finished = 0;
        this.crashed = 0;
        this.byStatus = new Map();
    }

    add(result) {
        this.finished += 1;
        if (result.crash) {
            this.crashed += 1;
        } else {
            this.byStatus.set(result.status, (this.byStatus.get(result.status) || 0) + 1);
        }
    }

    get failed() {
        return this.finished - (this.byStatus.get(0) || 0);
    }

    // "47 runs: 40 with exit status 0, 5 with 106, 1 with 207, 1 crashed",
    // "12 of 47 runs: ..." while some are still to come.
    text() {
        const parts = [...this.byStatus].sort((a, b) => a[0] - b[0])
            .map(([status, count], index) => `${count} with ${index === 0 ? 'exit status ' : ''}${status}`);
        if (this.crashed > 0) {
            parts.push(`${this.crashed} crashed`);
        }
        const runs = this.total === 1 ? 'run' : 'runs';
        const head = this.finished === this.total ? `${this.total} ${runs}` : `${this.finished} of ${this.total} ${runs}`;
        return parts.length ? `${head}: ${parts.join(', ')}` : head;
    }
}

const ResultsHeader = ['path', 'exit status', 'error number', 'meaning', 'message', 'tolve.out', 'tolve.out in hex'];

// One record of results.csv; `path` is the run's folder in the zip.
function resultsRecord(path, run) {
    const out = run.out === undefined ? 'no file' : run.out.length === 0 ? 'empty' : bytesText(run.out);
    const hex = run.out === undefined ? '' : bytesHex(run.out);
    if (run.state !== 'done') {
        return [path, run.state, '', '', '', out, hex];
    }
    const result = run.result;
    if (result.crash) {
        return [path, 'crashed', '', '', `the program crashed: ${result.crash}`, out, hex];
    }
    const number = result.status === 0 ? null : messageErrorNumber(result.stdout) ?? result.status;
    return [path, String(result.status), number === null ? '' : String(number),
        number === null ? '' : errorMeaning(number) || '', bytesText(result.stdout), out, hex];
}
