// The results: the summary, the table with a row for each run, and what
// saves them. A finished run changes its own row only, and rows change
// once a frame at most, all that finished in that frame together; the rows
// come in groups of RowGroup, each a tbody that is laid out on its own, and
// not at all while it is out of sight: the work a run adds does not grow
// with the rows already shown.

const ResultsFile = 'results.csv';
const Columns = [
    ['out', 'tolve.out'], ['message', 'Message'], ['meaning', 'What it means'], ['status', 'Exit status'],
    ['time', 'Time'], ['save', 'Save'],
];

const RowGroup = 100;
const rowsToShow = new Set();
let rowsFrame = 0;

function buildTable() {
    rowsToShow.clear();
    const table = $('results-table');
    for (const old of table.querySelectorAll('tbody')) {
        old.remove();
    }
    const groups = document.createDocumentFragment();
    let group = null;
    for (const [index, run] of batch.runs.entries()) {
        if (index % RowGroup === 0) {
            group = document.createElement('tbody');
            group.setAttribute('role', 'rowgroup');
            groups.append(group);
        }
        const row = document.createElement('tr');
        row.setAttribute('role', 'row');
        const header = document.createElement('th');
        header.scope = 'row';
        header.setAttribute('role', 'rowheader');
        header.className = 'name';
        header.textContent = run.label;
        row.append(header);
        for (const [kind, label] of Columns) {
            const cell = document.createElement('td');
            cell.setAttribute('role', 'cell');
            cell.className = kind;
            cell.dataset.label = label;
            row.append(cell);
        }
        run.row = row;
        showRun(run);
        group.append(row);
    }
    table.append(groups);
    $('single').hidden = true;
    $('results').hidden = false;
    $('save-all').disabled = true;
    $('save-csv').disabled = true;
    showSummary();
}

function showRunSoon(run) {
    rowsToShow.add(run);
    if (rowsFrame === 0) {
        rowsFrame = requestAnimationFrame(showPendingRuns);
    }
}

function showPendingRuns() {
    if (rowsFrame !== 0) {
        cancelAnimationFrame(rowsFrame);
        rowsFrame = 0;
    }
    for (const run of rowsToShow) {
        showRun(run);
    }
    rowsToShow.clear();
    showSummary();
}

function showSummary() {
    const tally = batch.tally;
    const running = batch.active > 0 ? `, ${batch.active} running` : '';
    $('summary').textContent = `${tally.text()}${running}.`;
    const over = batch.active === 0 && batch.queue.length === 0;
    $('save-all').disabled = !over;
    $('save-csv').disabled = !over;
}

function showRun(run) {
    const [, out, message, meaning, status, time, save] = run.row.children;
    save.replaceChildren();
    meaning.textContent = '';
    run.row.classList.toggle('passed', run.state === 'done' && !run.result.crash && run.result.status === 0);
    if (run.state !== 'done') {
        out.textContent = '';
        message.textContent = '';
        status.textContent = run.state;
        time.textContent = '';
        return;
    }
    const result = run.result;
    showOut(out, run.out);
    if (result.crash) {
        message.textContent = `The program crashed: ${result.crash}`;
        status.textContent = 'none';
    } else {
        if (result.stdout.length > 0) {
            showBytes(message, result.stdout);
        } else {
            message.replaceChildren(note(result.stopped ? 'none (stopped)' : 'none'));
        }
        status.textContent = String(result.status);
        if (result.status !== 0) {
            meaning.textContent = errorMeaning(messageErrorNumber(result.stdout) ?? result.status) || '';
        }
    }
    time.textContent = `${result.milliseconds.toFixed(1)} ms`;
    if (run.out !== undefined) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'save-out';
        button.textContent = 'Save';
        button.setAttribute('aria-label', `Save tolve.out of ${run.label}`);
        button.addEventListener('click', () => saveOut(run));
        save.append(button);
    }
    if (result.ring && ringDrawing) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'ring-open';
        button.textContent = 'Ring';
        button.setAttribute('aria-label', `Draw the ring of ${run.label}`);
        button.addEventListener('click', () => openRing(run));
        save.append(button);
    }
    if (run === batch.runs[0]) {
        performance.mark('tolve-first-result');
    }
}

function showOut(target, data) {
    if (data === undefined) {
        target.replaceChildren(note('no file'));
    } else if (data.length === 0) {
        target.replaceChildren(note('empty'));
    } else {
        showBytes(target, data);
    }
}

// Bytes as text a reader can see (see bytes-text.js): printable ASCII as
// it is, every other byte as a marked word.
function showBytes(target, data) {
    target.replaceChildren();
    let text = '';
    const flush = () => {
        if (text) {
            target.append(document.createTextNode(text));
            text = '';
        }
    };
    for (const byte of data) {
        const mark = byteMark(byte);
        if (mark === null) {
            text += String.fromCharCode(byte);
            continue;
        }
        flush();
        const span = document.createElement('span');
        span.className = 'byte';
        span.textContent = mark.label;
        span.title = mark.title;
        target.append(span);
    }
    flush();
}

function note(text) {
    const span = document.createElement('span');
    span.className = 'note';
    span.textContent = text;
    return span;
}

// Downloads start one at a time, SaveSpacing apart: Chromium refuses,
// without a word, the downloads a page starts beyond ten within about a
// second, so rows saved quickly one after another wait their turn here. A
// browser may still ask before it takes several files from one page; the
// hint beside the zip button says so.
const SaveSpacing = 150;
const saves = { waiting: [], timer: 0, last: -Infinity };

function saveBytes(data, name, type) {
    saves.waiting.push({ data, name, type });
    nextSave();
}

function nextSave() {
    if (saves.timer !== 0 || saves.waiting.length === 0) {
        return;
    }
    const wait = saves.last + SaveSpacing - performance.now();
    if (wait > 0) {
        saves.timer = setTimeout(() => {
            saves.timer = 0;
            nextSave();
        }, wait);
        return;
    }
    const { data, name, type } = saves.waiting.shift();
    saves.last = performance.now();
    const url = URL.createObjectURL(new Blob([data], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    const more = saves.waiting.length;
    say(more === 0 ? `Saved ${name}.` : `Saved ${name}; ${more} more to save, one after another.`);
    nextSave();
}

function saveOut(run) {
    saveBytes(run.out, savedOutName(run.path), 'application/octet-stream');
}

function resultsCsv() {
    return new TextEncoder().encode(csvText([ResultsHeader, ...batch.runs.map((run) => resultsRecord(run.path, run))]));
}

// The zip mirrors the runs' tree: each run's folder holds its tolve.out
// where the run left one; results.csv lies at the root.
function resultsZip() {
    const entries = batch.runs.filter((run) => run.out !== undefined)
        .map((run) => ({ name: `${run.path}/tolve.out`, data: run.out }));
    entries.push({ name: ResultsFile, data: resultsCsv() });
    return storedZip(entries, new Date());
}

function showFailuresOnly() {
    $('results-table').classList.toggle('failures-only', $('failures-only').checked);
}

// A batch's ring, drawn in a dialog of its own when asked for.
function openRing(run) {
    const dialog = $('ring-dialog');
    $('ring-dialog-heading').textContent = `The ring of ${run.label}`;
    $('ring-dialog-drawing').replaceChildren(ringDrawing.ringSvg(document, run.result.ring));
    dialog.showModal();
}
