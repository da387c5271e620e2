package main

import (
	"net/http"
	"net/http/httptest"
	"os"
	"testing"
)

// TestServeAsset requests files through the README's handler and compares each answer with
// the file that was packed.
func TestServeAsset(t *testing.T) {
	cases := []struct {
		path, file, contentType string
		status                  int
	}{
		{"/", "static/index.html", "text/html; charset=utf-8", http.StatusOK},
		{"/index.html", "static/index.html", "text/html; charset=utf-8", http.StatusOK},
		{"/css/site.css", "static/css/site.css", "text/css; charset=utf-8", http.StatusOK},
		{"/missing.txt", "", "", http.StatusNotFound},
		{"/css/", "", "", http.StatusNotFound},
		{"/../assets.go", "", "", http.StatusNotFound},
	}
	for _, c := range cases {
		rec := httptest.NewRecorder()
		serveAsset(rec, httptest.NewRequest("GET", c.path, nil))
		if rec.Code != c.status {
			t.Errorf("%s: status %d, want %d", c.path, rec.Code, c.status)
			continue
		}
		if c.file == "" {
			continue
		}
		want, err := os.ReadFile(c.file)
		if err != nil {
			t.Fatal(err)
		}
		if got := rec.Body.String(); got != string(want) {
			t.Errorf("%s: body %q, want %q", c.path, got, want)
		}
		if got := rec.Header().Get("Content-Type"); got != c.contentType {
			t.Errorf("%s: Content-Type %q, want %q", c.path, got, c.contentType)
		}
	}
}
