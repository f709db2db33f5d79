// The search page: PROG, WHAT, KEY and KEYWORD over the site's search index,
// with the matching rules and the order of hits of the netmail search, so a
// user sees here what a request to the server would bring back.
'use strict';
(function () {
  const FIELD = '\x1a';
  const RECORD = '\r';
  const PAGE = 500;       // hits drawn at a time; "Show more" draws the next
  const SLICE_MS = 25;    // the search yields to the page this often
  const TYPING_MS = 120;  // a search starts once typing pauses this long

  const form = document.getElementById('search');
  const kindBox = document.getElementById('kind');
  const termBox = document.getElementById('term');
  const zoneBox = document.getElementById('zone');
  const status = document.getElementById('status');
  const results = document.getElementById('results');
  const params = new URLSearchParams(location.search);
  let nodes = null;
  let generation = 0;

  // Only the ASCII letters are upper-cased, as the server does.
  function upper(text) {
    return /[^\x00-\x7f]/.test(text) ? text.replace(/[a-z]+/g, (w) => w.toUpperCase()) : text.toUpperCase();
  }

  // The term of a command line: its first blank-separated word, upper-cased.
  function termOf(typed) {
    const words = typed.split(' ').filter((w) => w !== '');
    return words.length ? upper(words[0]) : '';
  }

  function isSeparator(c) {
    return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 97) || (c >= 123 && c <= 125);
  }

  // The empty term occurs at the start of every text that is not empty.
  function contains(term, text) {
    return text.length > 0 && text.indexOf(term) >= 0;
  }

  // Only the first occurrence counts, and it must stand between separators.
  function isWordMatch(term, text) {
    if (text.length === 0) return false;
    const at = text.indexOf(term);
    if (at < 0) return false;
    if (at > 0 && !isSeparator(text.charCodeAt(at - 1))) return false;
    const end = at + term.length;
    return end >= text.length || isSeparator(text.charCodeAt(end));
  }

  // Magic filenames are tested as written, file entries upper-cased.
  function hits(kind, term, item) {
    const name = item.magic ? item.name : item.upperName;
    const desc = item.magic ? item.desc : item.upperDesc;
    switch (kind) {
      case 'PROG': return contains(term, name);
      case 'WHAT': return contains(term, desc);
      case 'KEY': return contains(term, name) || contains(term, desc);
      case 'KEYWORD': return isWordMatch(term, desc);
    }
    return false;
  }

  // The node's address in the user's zone: the main address, else its first
  // AKA in that zone, else the main address.
  function addressFor(node, zone) {
    if (parseInt(node.main, 10) === zone) return node.main;
    for (const aka of node.akas) if (parseInt(aka, 10) === zone) return aka;
    return node.main;
  }

  function listDate(d) {
    return d.slice(0, 2) + '/' + d.slice(2, 4) + '/' + d.slice(4, 6);
  }

  // A node's piece of the index: nine columns of values (see search_index.h).
  function parseNode(text) {
    const columns = text.split(FIELD).map((c) => {
      const values = c.split(RECORD);
      values.pop();
      return values;
    });
    const [head, magicNames, magicDescs, sections, counts, names, lengths, dates, descs] = columns;
    const node = { list: head[0], page: head[1], main: head[2], akas: head[3] === '' ? [] : head[3].split(' '),
                   name: head[4], phone: head[5], sections: sections, items: [] };
    for (let m = 0; m < magicNames.length; m++) {
      node.items.push({ magic: true, section: -1, name: magicNames[m], desc: magicDescs[m] });
    }
    let f = 0;
    for (let s = 0; s < sections.length; s++) {
      for (const end = f + parseInt(counts[s], 10); f < end; f++) {
        node.items.push({ magic: false, section: s, name: names[f], length: lengths[f], date: dates[f],
                          desc: descs[f], upperName: upper(names[f]), upperDesc: upper(descs[f]) });
      }
    }
    return node;
  }

  // Every node's piece is a raw deflate stream of its own.
  function inflate(piece) {
    const packed = atob(piece);
    const bytes = new Uint8Array(packed.length);
    for (let i = 0; i < packed.length; i++) bytes[i] = packed.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Response(stream).text();
  }

  async function loadIndex() {
    const texts = await Promise.all(window.ZLX_INDEX.data.map(inflate));
    return texts.map(parseNode);
  }

  function element(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Draws found[from..to) below what is drawn, opening a node or a section
  // block wherever the hit before was in another one.
  function draw(state, to) {
    for (; state.drawn < to; state.drawn++) {
      const [n, i] = state.found[state.drawn];
      const node = nodes[n];
      const item = node.items[i];
      if (state.node !== n) {
        state.node = n;
        state.section = null;
        state.block = results.appendChild(element('section', 'hit-node'));
        const h = state.block.appendChild(element('h2', 'node-heading'));
        const a = h.appendChild(element('a', '', node.name));
        a.href = node.page;
        h.appendChild(document.createTextNode(', ' + addressFor(node, state.zone) + ', ' + node.phone));
      }
      if (state.section !== item.section) {
        state.section = item.section;
        const title = item.magic ? '"Magic" filenames' : node.sections[item.section];
        state.block.appendChild(element('h3', 'section-heading', title));
        const table = state.block.appendChild(element('div', 'wide')).appendChild(element('table', 'hits'));
        state.rows = table.appendChild(element('tbody'));
      }
      const tr = state.rows.appendChild(element('tr', item.magic ? 'hit magic' : 'hit'));
      tr.appendChild(element('td', 'name', item.name));
      if (!item.magic) {
        tr.appendChild(element('td', 'date', listDate(item.date)));
        tr.appendChild(element('td', 'num length', item.length));
      }
      const desc = tr.appendChild(element('td', 'desc', item.desc));
      if (item.magic) desc.colSpan = 3;
    }
  }

  function report(state, done) {
    const count = state.found.length;
    if (done && count === 0) {
      status.textContent = 'No matches found.';
    } else {
      status.textContent = count + (count === 1 ? ' hit' : ' hits') + (done ? '' : ' so far') +
          (state.drawn < count ? ', the first ' + state.drawn + ' shown' : '') + '.';
    }
    const more = document.getElementById('more');
    if (more) more.remove();
    if (done && state.drawn < count) {
      const button = results.appendChild(element('button', 'more', 'Show more'));
      button.id = 'more';
      button.type = 'button';
      button.onclick = () => { draw(state, Math.min(count, state.drawn + PAGE)); report(state, true); };
    }
  }

  function search(kind, typed, zone, typedAt) {
    const gen = ++generation;
    const term = termOf(typed);
    const state = { found: [], drawn: 0, node: null, section: null, block: null, rows: null, zone: zone };
    results.textContent = '';
    document.body.removeAttribute('data-searched');
    let n = 0;
    const step = () => {
      if (gen !== generation) return;
      const until = performance.now() + SLICE_MS;
      for (; n < nodes.length && performance.now() < until; n++) {
        const items = nodes[n].items;
        for (let i = 0; i < items.length; i++) if (hits(kind, term, items[i])) state.found.push([n, i]);
      }
      const firstDraw = state.drawn === 0 && state.found.length > 0;
      if (state.drawn < PAGE) draw(state, Math.min(state.found.length, PAGE));
      if (firstDraw && typedAt !== undefined) document.body.dataset.firstResultsMs = String(performance.now() - typedAt);
      const done = n >= nodes.length;
      report(state, done);
      if (!done) { setTimeout(step, 0); return; }
      document.body.dataset.searched = 'done';
      if (typedAt !== undefined) document.body.dataset.searchMs = String(performance.now() - typedAt);
      if (params.has('measure')) {
        const d = document.body.dataset;
        console.log('zanderlox-web measure index-ms=' + d.indexMs + ' first-results-ms=' +
                    (d.firstResultsMs || d.searchMs) + ' search-ms=' + d.searchMs + ' hits=' + state.found.length);
      }
    };
    step();
  }

  function current() {
    const zone = parseInt(zoneBox.value, 10);
    return { kind: kindBox.value, term: termBox.value, zone: isNaN(zone) ? 0 : zone };
  }

  function remember(q) {
    const url = new URL(location.href);
    url.searchParams.set('kind', q.kind);
    url.searchParams.set('term', q.term);
    url.searchParams.set('zone', String(q.zone));
    try { history.replaceState(null, '', url); } catch (e) { /* some browsers refuse it for files */ }
  }

  let typing = null;
  function onTyping(typedAt) {
    clearTimeout(typing);
    typing = setTimeout(() => {
      const q = current();
      if (q.term.trim() === '') { generation++; results.textContent = ''; status.textContent = ''; return; }
      remember(q);
      search(q.kind, q.term, q.zone, typedAt);
    }, TYPING_MS);
  }

  function start() {
    for (const [box, name] of [[kindBox, 'kind'], [termBox, 'term'], [zoneBox, 'zone']]) {
      const v = params.get(name);
      if (v === null) continue;
      if (box.tagName === 'SELECT' && ![...box.options].some((o) => o.value === v)) {
        box.appendChild(element('option', '', v)).value = v;
      }
      box.value = v;
    }
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const q = current();
      remember(q);
      search(q.kind, q.term, q.zone, performance.now());
    });
    termBox.addEventListener('input', () => onTyping(performance.now()));
    kindBox.addEventListener('change', () => onTyping(performance.now()));
    zoneBox.addEventListener('change', () => onTyping(performance.now()));
    if (params.has('measure')) {
      // Benchmarks: type the term from the address as a user would.
      const typed = params.get('measure');
      termBox.value = typed;
      termBox.dispatchEvent(new Event('input'));
    } else if (params.has('term')) {
      const q = current();
      search(q.kind, q.term, q.zone);
    }
  }

  if (!window.ZLX_INDEX || typeof DecompressionStream === 'undefined') {
    status.textContent = 'This browser cannot read the search index; every file is listed on the node pages.';
    return;
  }
  status.textContent = 'Loading the index...';
  const loadStart = performance.now();
  loadIndex().then((list) => {
    nodes = list;
    document.body.dataset.indexMs = String(performance.now() - loadStart);
    status.textContent = '';
    start();
  }, () => {
    status.textContent = 'The search index could not be read; every file is listed on the node pages.';
  });
})();
