// The gateway's HTTP API: JSON requests with the session cookie (sent by the browser) and the
// session's token on every POST, as the gateway demands against cross-site requests.

let token = '';

export function setToken(value) { token = value || ''; }
export function getToken() { return token; }

// An answer other than 2xx: `status` is the HTTP status, `serverText` the gateway's "error" text.
export class ApiError extends Error {
  constructor(status, serverText) {
    super(serverText || `HTTP ${status}`);
    this.status = status;
    this.serverText = serverText || '';
  }
}

async function readAnswer(response) {
  const type = response.headers.get('Content-Type') || '';
  const body = type.includes('json') ? await response.json().catch(() => null) : null;
  if (!response.ok) throw new ApiError(response.status, body && body.error);
  return body;
}

export async function getJson(path, params) {
  const query = params ? `?${new URLSearchParams(params)}` : '';
  return readAnswer(await fetch(path + query, { credentials: 'same-origin' }));
}

export async function postJson(path, body) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers['X-Portiva-Token'] = token;
  return readAnswer(await fetch(path, {
    method: 'POST', credentials: 'same-origin', headers, body: body === undefined ? undefined : JSON.stringify(body),
  }));
}
